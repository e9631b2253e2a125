// The input page in headless Chromium against the running endpoint: changing a control sends
// its request, the reply is applied to the page, and getJSONVal gives the JSON a run reads.
// Usage: node --experimental-websocket page_test.js <work folder>
// Driven over the DevTools protocol with Node's own WebSocket, or the ws package where Node has none.
"use strict";
const fs = require("fs");
const path = require("path");
const { sleep, waitFor, tally, withChromium, run } = require(path.join(__dirname, "..", "support", "chromium_driver.js"));

const work = process.argv[2];
const page = path.join(work, "page.html");
const t = tally();
const check = t.check, same = t.same;

async function main() {
    // The page is a local file that posts to the loopback endpoint, as in the window's
    // browser control.
    await withChromium("file://" + page, async session => {
        const { send, evaluate, dialogs } = session;

        await waitFor("page ready", () =>
            evaluate(`document.readyState == "complete" && typeof jQuery == "function" && typeof $.fn.clearAll == "function"`));

        // The values as the page shows them at first.
        const initial = JSON.parse(await evaluate("getJSONVal()"));
        same("getJSONVal at first", initial, {
            w: { varname: "w", vartype: "num", varvalue: "10" },
            t: { varname: "t", vartype: "text", varvalue: "say \"hi\"" },
            out1: { varname: "out1", vartype: "text", varvalue: "" },
            out2: { varname: "out2", vartype: "text", varvalue: "x" },
            out3: { varname: "out3", vartype: "text", varvalue: "y" },
            r: { varname: "r", vartype: "text", varvalue: "left" },
            c: { varname: "c", vartype: "text", varvalue: "yes" },
            s: { varname: "s", vartype: "text", varvalue: "old" },
            x: { varname: "x", vartype: "text", varvalue: "free" },
        });

        // A control that UIVars does not list sends nothing; a listed one sends its request.
        const change = (id, value) => evaluate(`(function () {
            var el = document.getElementById(${JSON.stringify(id)});
            el.value = ${JSON.stringify(value)};
            el.dispatchEvent(new Event("change", { bubbles: true }));
            return true; })()`);
        await change("x", "changed");
        await sleep(500);
        await change("w", "7");
        await waitFor("reply applied", () => evaluate(`$("#out1").val() == "7!8"`));
        const requests = fs.readFileSync(path.join(work, "requests.txt"), "utf8").trim().split("\n");
        same("requests sent", requests, ["w"]);

        const state = await evaluate(`(function () {
            var s = document.getElementById("s"), opts = [];
            for (var i = 0; i < s.options.length; i++) opts.push([s.options[i].text, s.options[i].value]);
            return {
                out1: $("#out1").val(),
                out2Disabled: document.getElementById("out2").disabled,
                out3Shown: $("#out3").is(":visible"),
                radiosDisabled: [document.getElementById("r1").disabled, document.getElementById("r2").disabled],
                c: document.getElementById("c").value,
                options: opts,
                selected: s.value,
                wDisabled: document.getElementById("w").disabled
            };
        })()`);
        same("runoutput applied", state, {
            out1: "7!8", out2Disabled: true, out3Shown: false, radiosDisabled: [true, true], c: "no",
            options: [["钢", "steel"], ["铝", "al"]], selected: "al", wDisabled: false,
        });
        same("no alerts", dialogs, []);

        // The JSON that the run reads from the page after the change.
        const after = JSON.parse(await evaluate("getJSONVal()"));
        same("getJSONVal after the reply", after, {
            w: { varname: "w", vartype: "num", varvalue: "7" },
            t: { varname: "t", vartype: "text", varvalue: "say \"hi\"" },
            out1: { varname: "out1", vartype: "text", varvalue: "7!8" },
            out2: { varname: "out2", vartype: "text", varvalue: "x" },
            out3: { varname: "out3", vartype: "text", varvalue: "y" },
            r: { varname: "r", vartype: "text", varvalue: "left" },
            c: { varname: "c", vartype: "text", varvalue: "no" },
            s: { varname: "s", vartype: "text", varvalue: "al" },
            x: { varname: "x", vartype: "text", varvalue: "changed" },
        });

        // runoutput's select rules: text, then value, and a value that is not in the list.
        await evaluate(`runoutput({ s: { text: "钢" } }), true`);
        same("select by text", await evaluate(`$("#s").getSelectedValue()`), "steel");
        await evaluate(`runoutput({ s: { text: "", list: "{\\"a\\":\\"1\\",\\"b\\":\\"2\\"}", value: "2" } }), true`);
        same("a cleared list's empty text selects nothing", [dialogs.length, await evaluate(`$("#s").getSelectedValue()`)], [0, "2"]);
        await evaluate(`runoutput({ s: { list: "{\\"钢\\":\\"steel\\",\\"铝\\":\\"al\\"}" } }), true`);
        await evaluate(`runoutput({ s: { text: "钢", value: "al" } }), true`);
        same("value wins over text", await evaluate(`$("#s").getSelectedValue()`), "al");
        await evaluate(`runoutput({ s: { value: "zinc", display: "false" }, w: { disabled: "true" } }), true`);
        same("missing value alerts", dialogs, ["s不存在该项！"]);
        same("state flags", await evaluate(`[$("#s").is(":visible"), document.getElementById("w").disabled]`), [false, true]);
        same("evalJSON refuses code", await evaluate(`evalJSON("alert(1)") === undefined && evalJSON('{"a":[1,"b"]}').a[1] == "b"`), true);

        // The design program's preview template: the same readers, getVal and getVal2, and no
        // blocking of the context menu.
        await send("Page.navigate", { url: "file://" + path.join(work, "preview.html") });
        await waitFor("preview ready", () =>
            evaluate(`location.href.indexOf("preview.html") > 0 && document.readyState == "complete" && typeof getVal == "function"`));
        const val = JSON.parse(await evaluate("getVal()"));
        same("getVal", [Object.keys(val).join(), val.t, val.r, val.s], [
            "w,t,out1,out2,out3,r,c,s,x",
            { varname: "t", vartype: "text", varvalue: "say \"hi\"", edttype: "text" },
            { varname: "r", vartype: "text", varvalue: "left", edttype: "radio" },
            { varname: "s", vartype: "text", varvalue: "old", edttype: "select" },
        ]);
        const val2 = JSON.parse(await evaluate("getVal2()"));
        same("getVal2", [val2.w, val2.c, val2.s], [
            { varelement: "input", varname: "w", vartype: "num" },
            { varelement: "input", varname: "c", vartype: "text" },
            { varelement: "select", varname: "s", vartype: "text" },
        ]);
        same("preview has no page wiring", await evaluate(
            `[typeof runoutput, typeof getJSONVal, document.oncontextmenu === null]`), ["undefined", "undefined", true]);
    });
}

run(t, main);
