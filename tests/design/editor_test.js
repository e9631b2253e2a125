// The input-page designer's HTML editor in headless Chromium against the design program's editor
// server: the editor pages load with their toolbar and every file they ask for; the control
// dialogs write the page's attributes; the page-side interface (set the page, get its XHTML, is
// it changed) round-trips; the preview built from the template UIHtml answers getVal.
// Usage: node editor_test.js <work folder>; with BREV_SHOTS=<folder> it keeps two screenshots.
"use strict";
const fs = require("fs");
const path = require("path");
const { sleep, waitFor, tally, withChromium, run } = require(path.join(__dirname, "..", "support", "chromium_driver.js"));

const work = process.argv[2];
const port = fs.readFileSync(path.join(work, "ready.txt"), "utf8").trim();
const base = `http://127.0.0.1:${port}/`;
const shots = process.env.BREV_SHOTS || "";
const t = tally();

// The host builds the preview page from a page text, as PreviewInputPage does.
async function preview(page, text) {
    const done = path.join(work, "preview-done.txt");
    fs.rmSync(done, { force: true });
    fs.writeFileSync(path.join(work, "preview-request.tmp"), text, "utf8");
    fs.renameSync(path.join(work, "preview-request.tmp"), path.join(work, "preview-request.txt"));
    await waitFor("preview built", async () => fs.existsSync(done));
    await page.send("Page.navigate", { url: "file://" + path.join(work, "preview.html") + "?" + Date.now() });
    await waitFor("preview ready", () => page.evaluate(
        `location.href.indexOf("preview.html") > 0 && document.readyState == "complete" && typeof jQuery == "function" && typeof getVal == "function"`));
}

async function openEditor(page, name, responses) {
    responses.length = 0;
    await page.send("Page.navigate", { url: base + "fckeditor/" + name });
    await waitFor(name + " ready", () => page.evaluate(`typeof editorReady == "function" && editorReady()`));
    await sleep(300);
}

// Opens a control's dialog by its toolbar button, waits until it is shown (its fields set up)
// and fills it through the dialog's fields.
async function openDialog(page, kind) {
    await page.evaluate(`window.shownDialog = "", CKEDITOR.instances.edit.once("dialogShow", function (e) {
        window.shownDialog = e.data.getName(); }), true`);
    await page.evaluate(`document.querySelector(".cke_button__${kind}").click(), true`);
    await waitFor(kind + " dialog", () => page.evaluate(`window.shownDialog == "bvx${kind}"`));
}
async function dialog(page, kind, values) {
    await openDialog(page, kind);
    await page.evaluate(`(function () {
        var d = CKEDITOR.dialog.getCurrent(), v = ${JSON.stringify(values)};
        for (var k in v) d.setValueOf("info", k, v[k]);
        return true; })()`);
}
const ok = page => page.evaluate(`CKEDITOR.dialog.getCurrent().getButton("ok").click(), true`);
const dialogOpen = page => page.evaluate(`!!CKEDITOR.dialog.getCurrent()`);
// The caret at the end of the page, with a label before the next control.
const moveToEnd = (page, label) => page.evaluate(`(function () {
    var ed = CKEDITOR.instances.edit; ed.focus();
    var r = ed.createRange(); r.moveToElementEditEnd(ed.editable()); r.select();
    ed.insertText(${JSON.stringify(label)}); return true; })()`);

// The buttons and combos of each toolbar set, as the editor draws them.
const basicButtons = ["undo", "redo", "bold", "italic", "underline", "numberedlist", "bulletedlist", "link", "unlink",
                      "textfield", "select", "radio", "checkbox"];
const toolbarSets = {
    BasicFree: { buttons: ["undo", "redo", "textfield", "select", "radio", "checkbox"], combos: [] },
    Basic: { buttons: basicButtons, combos: [] },
    BasicDebug: { buttons: basicButtons.concat(["source"]), combos: [] },
    Default: {
        buttons: ["source", "cut", "copy", "paste", "pastetext", "undo", "redo", "removeformat",
                  "textfield", "select", "radio", "checkbox",
                  "bold", "italic", "underline", "strike", "subscript", "superscript",
                  "numberedlist", "bulletedlist", "outdent", "indent", "blockquote",
                  "link", "unlink", "anchor", "image", "table", "horizontalrule", "maximize"],
        combos: ["format"],
    },
};
const toolbarOf = page => page.evaluate(`(function () {
    var names = function (sel, re) { return Array.prototype.map.call(document.querySelectorAll(sel),
        function (a) { return a.className.match(re)[1]; }); };
    return { buttons: names(".cke_toolbox a.cke_button", /cke_button__(\\w+)/),
             combos: names(".cke_toolbox .cke_combo", /cke_combo__(\\w+)/) }; })()`);
const failed = responses => responses.filter(r => r[0] !== 200 && r[1] !== "/favicon.ico");

// The editor pages besides the designer's: each with its toolbar set, its language (the two
// editor pages take the browser's, zh-CN here), and every file they ask for served.
async function otherPages(page, responses) {
    const pages = [
        ["fckeditor.html", "Default", "zh-cn", false], ["fckeditorfree.html", "BasicFree", "zh-cn", false],
        ["web_zh.html", "Basic", "zh", true], ["web_zh-cn.html", "Basic", "zh-cn", true], ["web_en.html", "Basic", "en", true],
        ["webdebug.html", "BasicDebug", "zh-cn", true],
    ];
    // The browser's language as the pages read it.
    const browserLanguage = await page.send("Page.addScriptToEvaluateOnNewDocument", {
        source: `Object.defineProperty(navigator, "language", { get: function () { return "zh-CN"; } });`,
    });
    for (const [name, set, lang, hostPage] of pages) {
        await openEditor(page, name, responses);
        same(name + " toolbar", await toolbarOf(page), toolbarSets[set]);
        same(name + " language", await page.evaluate(`CKEDITOR.instances.edit.langCode`), lang);
        same(name + " configuration field", await page.evaluate(`(function () {
            var f = document.getElementById("edit___Config"); return f ? f.value : null; })()`),
            hostPage ? "AutoDetectLanguage=False&DefaultLanguage=" + lang : null);
        t.check(name + ": every file it asks for is served", failed(responses).length === 0 && responses.length > 5,
                JSON.stringify(responses));
        if (shots && (set === "Default" || set === "BasicDebug")) await page.screenshot(path.join(shots, "editor-" + set + ".png"));
    }

    // The two editor pages follow the browser's language among the three the suite ships.
    await page.send("Page.removeScriptToEvaluateOnNewDocument", { identifier: browserLanguage.result.identifier });
    for (const [browser, lang] of [["zh-CN", "zh-cn"], ["zh-SG", "zh-cn"], ["zh-TW", "zh"], ["en-GB", "en"], ["de-DE", "zh-cn"]]) {
        const script = await page.send("Page.addScriptToEvaluateOnNewDocument", {
            source: `Object.defineProperty(navigator, "language", { get: function () { return "${browser}"; } });`,
        });
        await openEditor(page, "fckeditorfree.html", responses);
        same("fckeditorfree.html in a browser of " + browser, [await page.evaluate(`CKEDITOR.instances.edit.langCode`),
             failed(responses).length], [lang, 0]);
        await page.send("Page.removeScriptToEvaluateOnNewDocument", { identifier: script.result.identifier });
    }

    // The Default set's dialogs and its paragraph-format list open with all their files.
    await openEditor(page, "fckeditor.html", responses);
    for (const [button, dialogName, file] of [["link", "link", "/dialogs/link.js"], ["anchor", "anchor", "/dialogs/anchor.js"],
                                              ["image", "image", "/dialogs/image.js"], ["table", "table", "/dialogs/table.js"]]) {
        await page.evaluate(`window.shownDialog = "", CKEDITOR.instances.edit.once("dialogShow", function (e) {
            window.shownDialog = e.data.getName(); }), true`);
        await page.evaluate(`document.querySelector(".cke_button__${button}").click(), true`);
        await waitFor(dialogName + " dialog", () => page.evaluate(`window.shownDialog == "${dialogName}"`));
        if (shots && button === "table") await page.screenshot(path.join(shots, "editor-table-dialog.png"));
        await page.evaluate(`CKEDITOR.dialog.getCurrent().getButton("cancel").click(), true`);
        await waitFor(dialogName + " dialog closed", async () => !(await page.evaluate(`!!CKEDITOR.dialog.getCurrent()`)));
        t.check("the " + dialogName + " dialog's script came from the server", responses.some(r => r[0] === 200 && r[1] === file),
                JSON.stringify(responses));
    }
    await page.evaluate(`document.querySelector(".cke_combo__format a").click(), true`);
    await waitFor("format list", () => page.evaluate(`Array.prototype.some.call(document.querySelectorAll("iframe.cke_panel_frame"),
        function (f) { return f.contentDocument && f.contentDocument.querySelectorAll("a[title]").length > 3; })`));
    same("the Default set's dialogs and lists: every file served", failed(responses), []);

    // The debug page shows the page's HTML in its source view.
    await openEditor(page, "webdebug.html", responses);
    await page.evaluate(`editorSetPage('<p>宽度 <input id="w" name="w" type="text" /></p>')`);
    await waitFor("page set", () => page.evaluate(`editorReady()`));
    await page.evaluate(`document.querySelector(".cke_button__source").click(), true`);
    await waitFor("source view", () => page.evaluate(`CKEDITOR.instances.edit.mode == "source"`));
    t.check("the source view shows the page's HTML", /<input id="w" name="w" type="text" \/>/.test(
        await page.evaluate(`document.querySelector("textarea.cke_source").value`)),
        await page.evaluate(`document.querySelector("textarea.cke_source").value`));
    same("webdebug.html: every file served", failed(responses), []);
}

async function main() {
    await withChromium("about:blank", async page => {
        const responses = [], exceptions = [], urls = new Map();
        const short = url => url.replace(base, "/").replace(/\?.*$/, "");
        await page.send("Network.enable");
        page.on("Network.requestWillBeSent", p => urls.set(p.requestId, short(p.request.url)));
        page.on("Network.responseReceived", p => responses.push([p.response.status, short(p.response.url)]));
        page.on("Network.loadingFailed", p => responses.push([0, urls.get(p.requestId) + " " + p.errorText]));
        page.on("Runtime.exceptionThrown", p => exceptions.push(p.exceptionDetails.exception ? p.exceptionDetails.exception.description : p.exceptionDetails.text));

        // Each language's page: its editor in that language with the designer's toolbar.
        for (const [name, lang] of [["webfree_en.html", "en"], ["webfree_zh.html", "zh"], ["webfree_zh-cn.html", "zh-cn"]]) {
            await openEditor(page, name, responses);
            same(name + " language", await page.evaluate(`CKEDITOR.instances.edit.langCode`), lang);
            same(name + " toolbar", await page.evaluate(`Array.prototype.map.call(
                document.querySelectorAll(".cke_toolbox a.cke_button"), function (a) { return a.className.match(/cke_button__(\\w+)/)[1]; })`),
                ["undo", "redo", "textfield", "select", "radio", "checkbox"]);
            // The browser's own favicon request is no file of the editor.
            const bad = responses.filter(r => r[0] !== 200 && r[1] !== "/favicon.ico");
            t.check(name + ": every file it asks for is served", bad.length === 0 && responses.length > 5, JSON.stringify(responses));
        }
        same("the editor's files come from the server", responses.map(r => r[1]).filter(u => !u.startsWith("/")), []);
        // The editor's script asks for each file by folder and name, as res:// can address it
        // (only images named inside the skin's style sheets come relative to them, and the dialog
        // plugin's style sheet from the plugin's folder).
        same("two-piece paths", responses.map(r => r[1]).filter(u => u.split("/").length > 3 &&
             !/\/images\//.test(u) && u != "/fckeditor/plugins/dialog/styles/dialog.css"), []);

        // One of each control through its dialog.
        await moveToEnd(page, "宽度 ");
        await dialog(page, "textfield", { name: "1w" });
        await ok(page);
        t.check("a name that is no variable name keeps the dialog open", await dialogOpen(page) &&
                /英文字母开头/.test(page.dialogs[page.dialogs.length - 1] || ""), JSON.stringify(page.dialogs));
        await page.evaluate(`(function () { var d = CKEDITOR.dialog.getCurrent();
            d.setValueOf("info", "name", "w"); d.setValueOf("info", "value", "10"); d.setValueOf("info", "vartype", "num"); return true; })()`);
        if (shots) await page.screenshot(path.join(shots, "i24-dialog.png"));
        await ok(page);
        await moveToEnd(page, " 备注 ");
        await dialog(page, "textfield", { name: "memo", disabled: true, hidden: true });
        await ok(page);
        await moveToEnd(page, " 材料 ");
        await dialog(page, "select", { name: "mat", options: "钢=steel\n铝=al", selected: "al" });
        await ok(page);
        await moveToEnd(page, " 左");
        await dialog(page, "radio", { name: "dir", value: "left", checked: true });
        await ok(page);
        await moveToEnd(page, " 右");
        await dialog(page, "radio", { name: "dir", value: "right" });
        await ok(page);
        await moveToEnd(page, " 确认");
        await dialog(page, "checkbox", { name: "ok", value: "yes", checked: true, vartype: "num", disabled: true });
        await ok(page);
        // A second control by a name the page has is refused.
        await moveToEnd(page, " ");
        const before = page.dialogs.length;
        await dialog(page, "textfield", { name: "mat" });
        await ok(page);
        t.check("a taken name keeps the dialog open", await dialogOpen(page) && page.dialogs.length === before + 1 &&
                page.dialogs[before] === "页面中已有名为 mat 的控件。", JSON.stringify(page.dialogs.slice(before)));
        await page.evaluate(`CKEDITOR.dialog.getCurrent().getButton("cancel").click(), true`);
        await waitFor("dialog closed", async () => !(await dialogOpen(page)));
        if (shots) await page.screenshot(path.join(shots, "i24-editor.png"));

        // The controls in the page's XHTML, attribute by attribute.
        const controls = async () => JSON.parse(await page.evaluate(`(function () {
            var doc = new DOMParser().parseFromString("<body>" + editorGetXHTML() + "</body>", "text/html"), out = [];
            var list = doc.querySelectorAll("input, select");
            for (var i = 0; i < list.length; i++) {
                var el = list[i], a = {};
                for (var j = 0; j < el.attributes.length; j++) a[el.attributes[j].name] = el.attributes[j].value;
                if (el.tagName == "SELECT") a.options = Array.prototype.map.call(el.options, function (o) {
                    return o.text + "=" + o.value + (o.hasAttribute("selected") ? "*" : ""); }).join(",");
                out.push(a);
            }
            return JSON.stringify(out); })()`));
        const norm = o => Object.fromEntries(Object.entries(o).sort());
        same("controls made by the dialogs", (await controls()).map(norm), [
            { id: "w", name: "w", type: "text", value: "10", vartype: "num" },
            { disabled: "disabled", id: "memo", name: "memo", style: "display: none;", type: "text", vartype: "text" },
            { id: "mat", name: "mat", vartype: "text", options: "钢=steel,铝=al*" },
            { checked: "checked", class: "bvx_dir", name: "dir", type: "radio", value: "left", vartype: "text" },
            { class: "bvx_dir", name: "dir", type: "radio", value: "right", vartype: "text" },
            { checked: "checked", disabled: "disabled", id: "ok", name: "ok", type: "checkbox", value: "yes", vartype: "num" },
        ].map(norm));
        t.check("the XHTML closes its empty elements", /<input [^>]*\/>/.test(await page.evaluate(`editorGetXHTML()`)));
        t.check("changed after the dialogs", await page.evaluate(`editorIsChanged()`));

        // A control's dialog shows what it has and changes it in place.
        await page.evaluate(`(function () { var ed = CKEDITOR.instances.edit;
            ed.getSelection().selectElement(ed.editable().findOne("#w")); return true; })()`);
        await openDialog(page, "textfield");
        same("the dialog shows the control's values", await page.evaluate(`(function () { var d = CKEDITOR.dialog.getCurrent();
            return [d.getValueOf("info", "name"), d.getValueOf("info", "value"), d.getValueOf("info", "vartype"),
                    d.getValueOf("info", "disabled"), d.getValueOf("info", "hidden")]; })()`), ["w", "10", "num", false, false]);
        await page.evaluate(`(function () { var d = CKEDITOR.dialog.getCurrent();
            d.setValueOf("info", "name", "width"); d.setValueOf("info", "hidden", true); return true; })()`);
        await ok(page);
        const changed = (await controls())[0];
        same("changed in place", [changed.name, changed.id, changed.style, (await controls()).length], ["width", "width", "display: none;", 6]);

        // The preview of the page answers getVal with one member per control.
        const xhtml = await page.evaluate(`editorGetXHTML()`);
        same("no script errors in the editor", exceptions, []);
        await preview(page, xhtml);
        same("getVal of the preview", JSON.parse(await page.evaluate(`getVal()`)), {
            width: { varname: "width", vartype: "num", varvalue: "10", edttype: "text" },
            memo: { varname: "memo", vartype: "text", varvalue: "", edttype: "text" },
            mat: { varname: "mat", vartype: "text", varvalue: "al", edttype: "select" },
            dir: { varname: "dir", vartype: "text", varvalue: "left", edttype: "radio" },
            ok: { varname: "ok", vartype: "num", varvalue: "yes", edttype: "checkbox" },
        });
        // An empty page (as the project gives it) previews as two non-breaking spaces.
        await preview(page, "&nbsp;&nbsp;");
        same("empty page", [await page.evaluate(`document.body.textContent.replace(/^[ \\t\\r\\n]+|[ \\t\\r\\n]+$/g, "")`), await page.evaluate(`getVal()`)],
             ["\u00a0\u00a0", "{}"]);

        // Set the page, get its XHTML, is it changed.
        await openEditor(page, "webfree_zh-cn.html", responses);
        const stored = '<p>宽度 <input id="a" name="a" type="text" vartype="num" /> 说明 &quot;x&quot; &amp; 中文</p>';
        await page.evaluate(`editorSetPage(${JSON.stringify(stored)})`);
        await waitFor("page set", () => page.evaluate(`editorReady()`));
        same("set then get", (await page.evaluate(`editorGetXHTML()`)).trim(), stored);
        same("a page just set is unchanged, with nothing to undo", await page.evaluate(
            `[editorIsChanged(), CKEDITOR.instances.edit.getCommand("undo").state == CKEDITOR.TRISTATE_DISABLED]`), [false, true]);
        await page.evaluate(`CKEDITOR.instances.edit.insertText("y"), true`);
        t.check("typing changes it", await page.evaluate(`editorIsChanged()`));
        await page.evaluate(`editorSetPage("&nbsp;&nbsp;")`);
        await waitFor("empty page set", () => page.evaluate(`editorReady()`));
        same("an empty page", [await page.evaluate(`editorIsChanged()`), (await page.evaluate(`editorGetXHTML()`)).trim()],
             [false, "<p>&nbsp;&nbsp;</p>"]);

        // The README's sample holds its page and variables as the design program stores them: the
        // editor gives its page back unchanged, and the page's preview gives its variables.
        const sampleHeader = fs.readFileSync(path.join(__dirname, "..", "..", "testing", "sample", "SampleProject.h"), "utf8");
        const sampleText = name => (sampleHeader.match(new RegExp(name + ' =\\s*LR"\\((.*?)\\)";', "s")) || [])[1];
        const samplePage = sampleText("kPageHtml"), sampleVars = sampleText("kPageVars");
        t.check("the sample's page and variables found", !!samplePage && !!sampleVars, sampleHeader);
        await page.evaluate(`editorSetPage(${JSON.stringify(samplePage)})`);
        await waitFor("sample page set", () => page.evaluate(`editorReady()`));
        same("the sample's page as the editor stores it", await page.evaluate(`editorGetXHTML()`), samplePage);
        await preview(page, samplePage);
        same("the sample's variables as the preview gives them", await page.evaluate(`getVal()`), sampleVars);

        await otherPages(page, responses);
    });
}
const same = t.same;
run(t, main);
