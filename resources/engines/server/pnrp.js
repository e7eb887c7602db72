//<![CDATA[
// Pelorin's browser refresh: holds a WebSocket to the refresh server and
// carries out its commands. Injected into preview pages after the settings
// object pnrpLibrary (WebSocket port and addresses, browser-sync mask).
// The CDATA markers around it keep pages that browsers parse as XML (XHTML)
// well-formed; this text must never contain their closing sequence.
//
// Commands (one JSON object per binary message, the code under "c"):
//   "ina" / "ia"  swap the page's stylesheets in place (with a transition for "ia");
//                 "rtrppa", when given, names the changed ones: URL paths
//                 from the root, percent-encoded, separated by spaces
//   "r"           reload the page
//   "rtr"         go to the preview's root, plus "rtrppa" when given
//   "pnhb"        heartbeat; its absence for a while means a dead connection
//   "sUP"         new browser-sync mask in "pnSEF"
//   "sd"          the server is going away
//   "BS"          a browser-sync event from another page
// Browser-sync mask bits: 1 scrolling, 2 clicks, 4 form fields, 8 following links.
(function () {
    "use strict";
    if (typeof window === "undefined" || window.pelorinRefresh) return;

    var library = (typeof pnrpLibrary === "object" && pnrpLibrary) || {};
    var SYNC_SCROLL = 1, SYNC_CLICK = 2, SYNC_INPUT = 4, SYNC_NAVIGATE = 8;
    var HEARTBEAT_TIMEOUT = 15000, MAX_RETRY_DELAY = 10000;

    var state = {
        socket: null,
        retryDelay: 1000,
        syncMask: Number(library.pnSEF) | 0,
        lastMessage: 0,
        remoteUntil: 0,  // local events before this time echo a remote one
        stopped: false
    };
    window.pelorinRefresh = state;

    function socketURL() {
        var scheme = String(library.pnrphna || "ws://").split("://")[0] || "ws";
        var host = location.hostname;
        if (!host || !library.pnrpwssp) return String(library.pnrphna || "");
        if (host.indexOf(":") >= 0 && host.charAt(0) !== "[") host = "[" + host + "]";
        return scheme + "://" + host + ":" + library.pnrpwssp + "/";
    }

    function connect() {
        if (state.stopped || typeof WebSocket === "undefined") return;
        var socket;
        try {
            socket = new WebSocket(socketURL());
        } catch (error) {
            return retry();
        }
        socket.binaryType = "arraybuffer";
        state.socket = socket;
        socket.onopen = function () {
            state.retryDelay = 1000;
            state.lastMessage = Date.now();
        };
        socket.onmessage = function (event) {
            state.lastMessage = Date.now();
            var command = decode(event.data);
            if (command) perform(command);
        };
        socket.onclose = function () {
            if (state.socket === socket) state.socket = null;
            retry();
        };
        socket.onerror = function () {};
    }

    function retry() {
        if (state.stopped) return;
        setTimeout(connect, state.retryDelay);
        state.retryDelay = Math.min(state.retryDelay * 2, MAX_RETRY_DELAY);
    }

    // A connection that stopped hearing the heartbeat is closed and made again.
    setInterval(function () {
        var socket = state.socket;
        if (socket && socket.readyState === 1 && Date.now() - state.lastMessage > HEARTBEAT_TIMEOUT) socket.close();
    }, 5000);

    function decode(data) {
        var text = data;
        if (typeof data !== "string") {
            try {
                text = new TextDecoder("utf-8").decode(data);
            } catch (error) {
                return null;
            }
        }
        try {
            var value = JSON.parse(text);
            return value && typeof value === "object" && typeof value.c === "string" ? value : null;
        } catch (error) {
            return null;
        }
    }

    function perform(command) {
        switch (command.c) {
            case "ina":
                return injectStylesheets(false, command.rtrppa);
            case "ia":
                return injectStylesheets(true, command.rtrppa);
            case "r":
                return location.reload();
            case "rtr":
                var path = typeof command.rtrppa === "string" ? command.rtrppa : "";
                location.href = location.protocol + "//" + location.host + "/" + path;
                return;
            case "sUP":
                state.syncMask = Number(command.pnSEF) | 0;
                return;
            case "sd":
                state.retryDelay = MAX_RETRY_DELAY;
                if (state.socket) state.socket.close();
                return;
            case "BS":
                return applySync(command);
            default:
                return;  // "pnhb" and anything newer: nothing to do
        }
    }

    // --- Swapping stylesheets.

    function cacheBusted(href) {
        var hash = "";
        var at = href.indexOf("#");
        if (at >= 0) {
            hash = href.slice(at);
            href = href.slice(0, at);
        }
        href = href.replace(/([?&])pnrp=\d+(&|$)/, function (match, before, after) {
            return after ? before : "";
        }).replace(/[?&]$/, "");
        return href + (href.indexOf("?") >= 0 ? "&" : "?") + "pnrp=" + Date.now() + hash;
    }

    function sameOrigin(href) {
        var origin = location.protocol + "//" + location.host + "/";
        return href.indexOf(origin) === 0;
    }

    function decodedPath(text) {
        try {
            return decodeURIComponent(text);
        } catch (error) {
            return text;
        }
    }

    // The links among `links` whose path is one of the changed ones, their
    // query (a cache-buster among it) and fragment left aside.
    function linksNamed(links, changed) {
        var wanted = {};
        var names = String(changed).split(" ");
        for (var i = 0; i < names.length; i++) {
            if (names[i]) wanted["/" + decodedPath(names[i])] = true;
        }
        var named = [];
        for (var j = 0; j < links.length; j++) {
            var path;
            try {
                path = decodedPath(new URL(links[j].href).pathname);
            } catch (error) {
                continue;
            }
            if (wanted[path] === true) named.push(links[j]);
        }
        return named;
    }

    // Swaps the changed stylesheets, or every one when the command names
    // none or none of those it names is linked (a stylesheet that others
    // import, say).
    function injectStylesheets(animate, changed) {
        var links = [];
        var found = document.querySelectorAll('link[rel~="stylesheet"][href]');
        for (var i = 0; i < found.length; i++) {
            var link = found[i];
            if (link.parentNode && sameOrigin(link.href) && !link.getAttribute("data-pnrp-old")) links.push(link);
        }
        if (typeof changed === "string" && changed) {
            var named = linksNamed(links, changed);
            if (named.length) links = named;
        }
        if (animate) addTransition();
        for (var k = 0; k < links.length; k++) {
            var link = links[k];
            var replacement = link.cloneNode(false);
            replacement.href = cacheBusted(link.href);
            link.setAttribute("data-pnrp-old", "1");
            // The old sheet leaves once the new one has loaded, so the page
            // never shows unstyled.
            var remove = (function (old) {
                return function () {
                    if (old.parentNode) old.parentNode.removeChild(old);
                };
            })(link);
            replacement.addEventListener("load", remove);
            replacement.addEventListener("error", remove);
            link.parentNode.insertBefore(replacement, link.nextSibling);
        }
    }

    // The transition stays a second after the last swap: a swap soon after
    // another fades in whole instead of jumping to its end when the first
    // one's second is over.
    var transitionTimer = null;

    function addTransition() {
        var id = "pelorin-refresh-transition";
        var style = document.getElementById(id);
        if (!style) {
            style = document.createElement("style");
            style.id = id;
            // Begun a frame's worth in, so the new styles show in the very
            // frame they arrive rather than one frame later.
            style.textContent = "*, *::before, *::after { transition: all 0.3s ease-in-out -0.03s !important; }";
            (document.head || document.documentElement).appendChild(style);
        }
        if (transitionTimer !== null) clearTimeout(transitionTimer);
        transitionTimer = setTimeout(function () {
            transitionTimer = null;
            if (style.parentNode) style.parentNode.removeChild(style);
        }, 1000);
    }

    // --- Browser syncing.

    function send(message) {
        var socket = state.socket;
        if (!socket || socket.readyState !== 1) return;
        message.c = "BS";
        message.u = location.pathname + location.search;
        socket.send(JSON.stringify(message));
    }

    function echoing() {
        return Date.now() < state.remoteUntil;
    }

    // A path of child positions from <body> (or the nearest element with an
    // id) that finds the same element in another copy of the page.
    function pathTo(element) {
        var steps = [];
        while (element && element.nodeType === 1 && element !== document.body) {
            if (element.id) {
                steps.unshift("#" + element.id);
                return steps.join(">");
            }
            var index = 1;
            for (var sibling = element.previousElementSibling; sibling; sibling = sibling.previousElementSibling) index++;
            steps.unshift(index);
            element = element.parentElement;
        }
        steps.unshift("body");
        return steps.join(">");
    }

    function find(path) {
        var steps = String(path || "").split(">");
        var element = null;
        for (var i = 0; i < steps.length; i++) {
            var step = steps[i];
            if (i === 0) {
                element = step === "body" ? document.body : step.charAt(0) === "#" ? document.getElementById(step.slice(1)) : null;
            } else {
                element = element && element.children[Number(step) - 1];
            }
            if (!element) return null;
        }
        return element;
    }

    function applySync(message) {
        var samePage = message.u === location.pathname + location.search;
        state.remoteUntil = Date.now() + 150;
        if (message.e === "scroll" && samePage && (state.syncMask & SYNC_SCROLL)) {
            var height = Math.max(document.documentElement.scrollHeight - window.innerHeight, 0);
            window.scrollTo(window.scrollX, Math.round((Number(message.y) || 0) * height));
        } else if (message.e === "click" && samePage && (state.syncMask & SYNC_CLICK)) {
            var target = find(message.p);
            if (target && typeof target.click === "function") target.click();
        } else if (message.e === "input" && samePage && (state.syncMask & SYNC_INPUT)) {
            var field = find(message.p);
            if (field && "value" in field) {
                if (field.type === "checkbox" || field.type === "radio") field.checked = !!message.v;
                else field.value = String(message.v);
            }
        } else if (message.e === "nav" && !samePage && (state.syncMask & SYNC_NAVIGATE) && typeof message.u === "string" &&
                   message.u.charAt(0) === "/") {
            location.href = location.protocol + "//" + location.host + message.u;
        }
    }

    if (typeof document !== "undefined" && document.addEventListener) {
        var scrollTimer = null;
        window.addEventListener("scroll", function () {
            if (!(state.syncMask & SYNC_SCROLL) || echoing()) return;
            clearTimeout(scrollTimer);
            scrollTimer = setTimeout(function () {
                var height = Math.max(document.documentElement.scrollHeight - window.innerHeight, 1);
                send({e: "scroll", y: window.scrollY / height});
            }, 50);
        }, {passive: true});
        document.addEventListener("click", function (event) {
            if (!(state.syncMask & SYNC_CLICK) || echoing() || !event.isTrusted) return;
            send({e: "click", p: pathTo(event.target)});
        }, true);
        document.addEventListener("change", function (event) {
            var field = event.target;
            if (!(state.syncMask & SYNC_INPUT) || echoing() || !field || !("value" in field)) return;
            if (field.type === "password" || field.type === "file") return;
            var value = field.type === "checkbox" || field.type === "radio" ? field.checked : field.value;
            send({e: "input", p: pathTo(field), v: value});
        }, true);
        window.addEventListener("pagehide", function () {
            state.stopped = true;
            if (state.socket) state.socket.close();
        });
        window.addEventListener("load", function () {
            if (state.syncMask & SYNC_NAVIGATE) send({e: "nav"});
        });
    }

    connect();
})();
//]]>
