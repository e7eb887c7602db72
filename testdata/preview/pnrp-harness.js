// Runs the page's refresh script (argument 1) in a small stand-in of a
// browser page and checks how it connects and carries out each command.
// Exits 0 when every check holds; prints the failed ones otherwise.
"use strict";
const fs = require("fs");
const vm = require("vm");

const script = fs.readFileSync(process.argv[2], "utf8");
const failures = [];
function check(condition, what) {
    if (!condition) failures.push(what);
}

class Element {
    constructor(tag, attributes = {}) {
        this.tagName = tag.toUpperCase();
        this.nodeType = 1;
        this.attributes = Object.assign({}, attributes);
        this.children = [];
        this.parentNode = null;
        this.listeners = {};
        this.id = attributes.id || "";
        this.textContent = "";
    }
    get href() { return this.attributes.href; }
    set href(value) { this.attributes.href = value; }
    get parentElement() { return this.parentNode; }
    get previousElementSibling() {
        if (!this.parentNode) return null;
        const index = this.parentNode.children.indexOf(this);
        return index > 0 ? this.parentNode.children[index - 1] : null;
    }
    get nextSibling() {
        if (!this.parentNode) return null;
        return this.parentNode.children[this.parentNode.children.indexOf(this) + 1] || null;
    }
    getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; }
    setAttribute(name, value) { this.attributes[name] = String(value); }
    cloneNode() { return new Element(this.tagName, this.attributes); }
    appendChild(child) { child.parentNode = this; this.children.push(child); return child; }
    insertBefore(child, before) {
        child.parentNode = this;
        const index = before ? this.children.indexOf(before) : -1;
        if (index < 0) this.children.push(child); else this.children.splice(index, 0, child);
        return child;
    }
    removeChild(child) { this.children.splice(this.children.indexOf(child), 1); child.parentNode = null; return child; }
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
    dispatch(type, event = {}) { (this.listeners[type] || []).forEach((fn) => fn(event)); }
    all() { return this.children.flatMap((c) => [c, ...c.all()]); }
}

function makePage(hostname, port, extraSheets = []) {
    const html = new Element("html");
    const head = html.appendChild(new Element("head"));
    const body = html.appendChild(new Element("body"));
    head.appendChild(new Element("link", {rel: "stylesheet", href: `http://${hostname}:${port}/css/site.css?v=2#top`}));
    head.appendChild(new Element("link", {rel: "stylesheet", href: "https://cdn.example/lib.css"}));
    head.appendChild(new Element("link", {rel: "icon", href: `http://${hostname}:${port}/favicon.ico`}));
    for (const path of extraSheets)
        head.appendChild(new Element("link", {rel: "stylesheet", href: `http://${hostname}:${port}${path}`}));
    const document = {
        documentElement: Object.assign(html, {scrollHeight: 2000}),
        head, body,
        listeners: {},
        addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); },
        createElement: (tag) => new Element(tag),
        getElementById: (id) => html.all().find((e) => e.id === id) || null,
        querySelectorAll(selector) {
            check(selector === 'link[rel~="stylesheet"][href]', "stylesheets are looked up by rel and href");
            return html.all().filter((e) => e.tagName === "LINK" && /(^|\s)stylesheet(\s|$)/.test(e.attributes.rel));
        },
    };
    const sockets = [];
    const timers = [];
    const location = {
        protocol: "http:", hostname, host: hostname + ":" + port, pathname: "/index.html", search: "",
        reloads: 0, reload() { this.reloads++; }, href: `http://${hostname}:${port}/index.html`,
    };
    class FakeSocket {
        constructor(url) { this.url = url; this.readyState = 0; this.sent = []; sockets.push(this); }
        send(text) { this.sent.push(text); }
        close() { this.readyState = 3; if (this.onclose) this.onclose({}); }
        open() { this.readyState = 1; this.onopen && this.onopen({}); }
        receive(object) {
            const bytes = new TextEncoder().encode(JSON.stringify(object));
            this.onmessage({data: bytes.buffer});
        }
    }
    const window = {
        innerHeight: 1000, scrollX: 0, scrollY: 0,
        listeners: {},
        addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); },
        scrollTo(x, y) { this.scrollY = y; },
    };
    const context = {
        window, document, location, WebSocket: FakeSocket, TextDecoder, URL, JSON, Math, Date, Number, String,
        setTimeout: (fn, ms) => { timers.push({fn, ms}); return timers.length; },
        clearTimeout: (id) => { if (timers[id - 1]) timers[id - 1].cleared = true; }, setInterval: () => 0,
    };
    context.window.pelorinRefresh = undefined;
    vm.createContext(context);
    return {context, document, location, sockets, timers, window, head};
}

function run(page, mask = 0) {
    vm.runInContext(
        `var pnrpLibrary = {pnrpwssp:"5758", pnrphna:"ws://192.0.2.7:5758", pnrphnba:"ws://mac.local:5758", ` +
        `pnrislocal1:"://192.0.2.7:5757", pnrislocal2:"mac.local:5757", pnSEF:${mask}};` + script,
        page.context);
}

// Connecting: to the refresh port of the host the page came from.
const page = makePage("preview.test", 5757);
run(page);
check(page.sockets.length === 1, "one socket is opened");
const socket = page.sockets[0];
check(socket.url === "ws://preview.test:5758/", "the socket goes to the page's own host: " + socket.url);
check(socket.binaryType === "arraybuffer", "binary messages arrive as array buffers");
socket.open();
run(page);
check(page.sockets.length === 1, "a second copy of the script opens nothing");

const ipv6 = makePage("[::1]", 5757);
run(ipv6);
check(ipv6.sockets[0].url === "ws://[::1]:5758/", "an IPv6 host keeps its brackets: " + ipv6.sockets[0].url);

// Stylesheets swapped in place: the new sheet first, the old one gone once it loaded.
socket.receive({c: "ina"});
let links = page.head.children.filter((e) => e.tagName === "LINK");
const swapped = links.filter((e) => /site\.css/.test(e.href));
check(swapped.length === 2, "the new sheet is added beside the old one");
check(/^http:\/\/preview\.test:5757\/css\/site\.css\?v=2&pnrp=\d+#top$/.test(swapped[1].href), "the new sheet's address: " + swapped[1].href);
check(links.some((e) => e.href === "https://cdn.example/lib.css" && !e.getAttribute("data-pnrp-old")), "a sheet of another site stays");
swapped[1].dispatch("load");
links = page.head.children.filter((e) => e.tagName === "LINK");
check(links.filter((e) => /site\.css/.test(e.href)).length === 1, "the old sheet leaves once the new one loaded");
check(page.location.reloads === 0, "an injection does not reload");
socket.receive({c: "ina"});
const again = page.head.children.filter((e) => /site\.css/.test(e.href || ""));
check(again.length === 2 && (again[1].href.match(/pnrp=/g) || []).length === 1, "a second injection replaces the cache buster");

socket.receive({c: "ia"});
const transition = () => page.head.children.filter((e) => e.id === "pelorin-refresh-transition");
check(transition().length === 1, "an animated injection adds its transition");
{
    // A second swap within the second keeps one transition, for a second
    // after it: the first swap's timer no longer ends it.
    const first = page.timers[page.timers.length - 1];
    check(first.ms === 1000, "the transition is timed to leave after a second");
    socket.receive({c: "ia"});
    const second = page.timers[page.timers.length - 1];
    check(transition().length === 1, "a second animated injection adds no second transition");
    check(first.cleared && second !== first && second.ms === 1000 && !second.cleared,
          "a second animated injection times the transition from itself");
    second.fn();
    check(transition().length === 0, "the transition leaves a second after the last swap");
    socket.receive({c: "ia"});
    check(transition().length === 1, "a later animated injection adds it again");
}

// An injection that names the changed stylesheets swaps only the linked
// ones among them (path compared without query or fragment), and every
// sheet of the page's own site when it links none of them.
{
    const sheets = ["/css/a%20b.css", "/css/other.css?pnrp=123", "/vendor/big.css"];
    const cases = [
        {named: "css/site.css", swapped: ["/css/site.css"]},
        {named: "css/a%20b.css vendor/big.css", swapped: ["/css/a%20b.css", "/vendor/big.css"]},
        {named: "css/other.css", swapped: ["/css/other.css"]},
        {named: "css/imported.css", swapped: ["/css/site.css", "/css/a%20b.css", "/css/other.css", "/vendor/big.css"]},
        {named: "", swapped: ["/css/site.css", "/css/a%20b.css", "/css/other.css", "/vendor/big.css"]},
        {named: "%E0%A4%A", swapped: ["/css/site.css", "/css/a%20b.css", "/css/other.css", "/vendor/big.css"]},
    ];
    for (const c of cases) {
        const named = makePage("preview.test", 5757, sheets);
        run(named);
        named.sockets[0].open();
        named.sockets[0].receive({c: "ina", rtrppa: c.named});
        const added = named.head.children
            .filter((e) => e.tagName === "LINK" && /pnrp=\d{6,}/.test(e.href || "") && !e.getAttribute("data-pnrp-old"))
            .map((e) => new URL(e.href).pathname);
        check(JSON.stringify(added) === JSON.stringify(c.swapped),
              `naming "${c.named}" swaps ${JSON.stringify(c.swapped)}, not ${JSON.stringify(added)}`);
        check(named.location.reloads === 0, `naming "${c.named}" does not reload`);
    }
}

// Reload, reset to root, settings, heartbeat.
socket.receive({c: "pnhb"});
check(page.location.reloads === 0, "a heartbeat does nothing visible");
socket.receive({c: "r"});
check(page.location.reloads === 1, "\"r\" reloads");
socket.receive({c: "rtr", rtrppa: "docs/a%20b"});
check(page.location.href === "http://preview.test:5757/docs/a%20b", "\"rtr\" goes to the root plus the path: " + page.location.href);
socket.receive({c: "rtr"});
check(page.location.href === "http://preview.test:5757/", "\"rtr\" without a path goes to the root");
socket.receive({c: "sUP", pnSEF: 1});
check(page.context.window.pelorinRefresh.syncMask === 1, "\"sUP\" sets the sync mask");

// Browser sync: a remote scroll is applied only while scrolling is synced.
socket.receive({c: "BS", e: "scroll", y: 0.5, u: "/index.html"});
check(page.window.scrollY === 500, "a synced scroll moves the page: " + page.window.scrollY);
socket.receive({c: "sUP", pnSEF: 0});
socket.receive({c: "BS", e: "scroll", y: 0, u: "/index.html"});
check(page.window.scrollY === 500, "an unsynced scroll is ignored");

// Something that is not a command changes nothing.
socket.onmessage({data: new TextEncoder().encode("not json").buffer});
socket.onmessage({data: new TextEncoder().encode("[1]").buffer});

// A closed connection is opened again later.
const before = page.timers.length;
socket.close();
check(page.timers.length === before + 1 && page.timers[page.timers.length - 1].ms === 1000, "a closed socket retries after a second");
page.timers[page.timers.length - 1].fn();
check(page.sockets.length === 2, "the retry opens a new socket");

if (failures.length) {
    console.log(failures.join("\n"));
    process.exit(1);
}
console.log("ok");
