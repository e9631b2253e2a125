// Headless Chromium driven over the DevTools protocol, for the tests of the suite's pages.
// Uses Node's own WebSocket, or the ws package where Node has none.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const WebSocketClient = typeof WebSocket === "function" ? WebSocket : require("ws");

const sleep = ms => new Promise(r => setTimeout(r, ms));

// Polls fn until it gives a true value, at most ms (generous: CI machines are shared and loaded).
async function waitFor(what, fn, ms = 60000) {
    const end = Date.now() + ms;
    for (;;) {
        const v = await fn().catch(() => undefined);
        if (v) return v;
        if (Date.now() > end) throw new Error("timed out waiting for " + what);
        await sleep(100);
    }
}

// A results tally: check and same print each failure.
function tally() {
    const t = { passes: 0, failures: 0 };
    t.check = (name, ok, detail) => {
        if (ok) t.passes++;
        else {
            t.failures++;
            console.log("FAILED: " + name + (detail !== undefined ? "\n  " + detail : ""));
        }
    };
    t.same = (name, actual, expected) => {
        const a = JSON.stringify(actual), e = JSON.stringify(expected);
        t.check(name, a === e, "expected " + e + "\n  actual   " + a);
    };
    return t;
}

// Starts Chromium on url and runs body(page) with the page's DevTools session:
// page.send(method, params), page.evaluate(expression), page.dialogs (texts of the page's
// alerts, each accepted), page.on(method, fn) for events. Chromium ends afterwards, whatever happens.
// The page's same-origin rule is off: local pages post to the loopback servers, as in the
// browser control.
async function withChromium(url, body, { width = 1000, height = 700 } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "brev-chromium-"));
    const chrome = spawn("chromium", [
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-web-security", "--remote-debugging-port=0", "--user-data-dir=" + profile,
        "--window-size=" + width + "," + height, "--lang=zh-CN", "--hide-scrollbars",
        url,
    ], { stdio: ["ignore", "ignore", "pipe"], detached: true });
    chrome.stderr.on("data", () => {});
    try {
        const portFile = path.join(profile, "DevToolsActivePort");
        const port = await waitFor("DevTools", async () =>
            fs.existsSync(portFile) && fs.readFileSync(portFile, "utf8").split("\n")[0]);
        const target = await waitFor("page target", async () => {
            const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
            return list.find(t => t.type === "page");
        });
        const ws = new WebSocketClient(target.webSocketDebuggerUrl);
        await new Promise((res, rej) => { ws.onopen = res; ws.onerror = rej; });
        let nextId = 1;
        const pending = new Map(), listeners = new Map();
        const page = { dialogs: [] };
        page.send = (method, params = {}) => new Promise(res => {
            const id = nextId++;
            pending.set(id, res);
            ws.send(JSON.stringify({ id, method, params }));
        });
        page.on = (method, fn) => {
            if (!listeners.has(method)) listeners.set(method, []);
            listeners.get(method).push(fn);
        };
        ws.onmessage = ev => {
            const m = JSON.parse(ev.data);
            if (m.id && pending.has(m.id)) { pending.get(m.id)(m); pending.delete(m.id); }
            if (m.method === "Page.javascriptDialogOpening") {
                page.dialogs.push(m.params.message);
                page.send("Page.handleJavaScriptDialog", { accept: true });
            }
            for (const fn of listeners.get(m.method) || []) fn(m.params);
        };
        page.evaluate = async expr => {
            const r = await page.send("Runtime.evaluate", { expression: expr, returnByValue: true, awaitPromise: true });
            if (r.error) throw new Error(expr + ": " + JSON.stringify(r.error));
            if (r.result.exceptionDetails) throw new Error(expr + ": " + JSON.stringify(r.result.exceptionDetails));
            return r.result.result.value;
        };
        page.screenshot = async file => {
            const r = await page.send("Page.captureScreenshot", { format: "png" });
            fs.writeFileSync(file, Buffer.from(r.result.data, "base64"));
        };
        await page.send("Page.enable");
        await page.send("Runtime.enable");
        try {
            await body(page);
        } finally {
            ws.close();
        }
    } finally {
        // Chromium's helper processes share its process group.
        if (chrome.exitCode === null) {
            const exited = new Promise(r => chrome.once("exit", r));
            try { process.kill(-chrome.pid, "SIGTERM"); } catch (e) { chrome.kill(); }
            await exited;
        }
        try {
            fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
        } catch (e) {
            console.log("note: " + e.message);
        }
    }
}

// Runs main and ends the process with the tally's outcome.
function run(t, main) {
    main().then(() => {
        console.log(`${t.passes} passed, ${t.failures} failed`);
        process.exit(t.failures ? 1 : 0);
    }, e => {
        console.log("FAILED: " + e.message);
        console.log(`${t.passes} passed, ${t.failures + 1} failed`);
        process.exit(1);
    });
}

module.exports = { sleep, waitFor, tally, withChromium, run };
