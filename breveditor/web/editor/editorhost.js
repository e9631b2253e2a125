/* The page-side interface that the design program calls: set the page, get its XHTML, is it
   changed. The host depends only on these functions, not on the editor's own API. */
var editorName = "";
var editorInstanceReady = false;
var editorPending = null; // a page being put into the editor; it counts as the editor's text

function editorInstance() {
    return editorName ? CKEDITOR.instances[editorName] : null;
}

function editorFit() {
    var ed = editorInstance();
    if (!ed || !editorInstanceReady) return;
    var h = document.documentElement.clientHeight || document.body.clientHeight;
    if (h > 0) ed.resize("100%", h);
}

function editorCreate(name, language, toolbar) {
    editorName = name;
    var ed = CKEDITOR.replace(name, editorConfig(language, toolbar));
    ed.on("instanceReady", function () {
        editorInstanceReady = true;
        editorFit();
        if (editorPending !== null) editorSetPage(editorPending);
    });
    if (window.addEventListener) window.addEventListener("resize", editorFit, false);
    else window.attachEvent("onresize", editorFit);
}

// True once the editor shows its toolbar and holds the page last set.
function editorReady() {
    return editorInstanceReady && editorPending === null;
}

// Puts a page into the editor as unchanged, with nothing to undo.
function editorSetPage(html) {
    html = html === undefined || html === null ? "" : String(html);
    editorPending = html;
    var ed = editorInstance();
    if (!ed || !editorInstanceReady) return true;
    ed.setData(html, {
        callback: function () {
            if (editorPending === html) editorPending = null;
            ed.resetDirty();
            if (ed.resetUndo) ed.resetUndo();
        }
    });
    return true;
}

function editorGetXHTML() {
    if (editorPending !== null) return editorPending;
    var ed = editorInstance();
    return ed ? ed.getData() : "";
}

function editorIsChanged() {
    var ed = editorInstance();
    return !!(ed && editorInstanceReady && editorPending === null && ed.checkDirty());
}
