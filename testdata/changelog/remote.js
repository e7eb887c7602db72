// The two remote services the changelog tool asks, on loopback: an HTTP
// proxy that answers the registry's package documents itself and tunnels
// https connections to a local TLS server standing for the code host's API.
// Arguments: certificate, key, folder of answers ("<name>.json" documents,
// "commits.json"), file to write the proxy's port to, file whose appearance
// ends the servers.
const fs = require('fs');
const http = require('http');
const https = require('https');
const net = require('net');
const path = require('path');

const [certificate, key, answers, portFile, stopFile] = process.argv.slice(2);
const send = (res, file) => {
    let body;
    try {
        body = fs.readFileSync(path.join(answers, file));
    } catch (e) {
        res.writeHead(404, {'Content-Type': 'application/json'});
        res.end('{"error":"not_found"}');
        return;
    }
    res.writeHead(200, {'Content-Type': 'application/json'});
    res.end(body);
};

const api =
    https.createServer({cert: fs.readFileSync(certificate), key: fs.readFileSync(key)}, (req, res) => {
        const match = /^\/repos\/[^/]+\/[^/]+\/commits(\?|$)/.exec(req.url);
        send(res, match ? 'commits.json' : 'none');
    });

api.listen(0, '127.0.0.1', () => {
    const proxy = http.createServer((req, res) => {
        const address = new URL(req.url, 'http://registry.npmjs.org');
        const name = decodeURIComponent(address.pathname.slice(1)).replace(/[\/@]/g, '_');
        send(res, address.hostname === 'registry.npmjs.org' ? name + '.json' : 'none');
    });
    proxy.on('connect', (req, socket, head) => {
        if (!/^api\.github\.com:443$/.test(req.url)) {
            socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
            return;
        }
        const upstream = net.connect(api.address().port, '127.0.0.1', () => {
            socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
            upstream.write(head);
            upstream.pipe(socket);
            socket.pipe(upstream);
        });
        upstream.on('error', () => socket.destroy());
        socket.on('error', () => upstream.destroy());
    });
    proxy.listen(0, '127.0.0.1', () => {
        fs.writeFileSync(portFile + '.tmp', String(proxy.address().port));
        fs.renameSync(portFile + '.tmp', portFile);
    });
});

const started = Date.now();
setInterval(() => {
    if (fs.existsSync(stopFile) || Date.now() - started > 120000) process.exit(0);
}, 50);
