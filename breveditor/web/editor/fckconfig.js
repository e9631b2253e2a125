/* The editor's settings for the suite's pages: the toolbar sets and the editor options. */
var editorToolbars = {
    // The input-page designer: undo, redo and the four page controls.
    BasicFree: [["Undo", "Redo", "-", "TextField", "Select", "Radio", "Checkbox"]],
    // A page with text formatting and links besides the controls.
    Basic: [["Undo", "Redo", "-", "Bold", "Italic", "Underline", "-", "NumberedList", "BulletedList", "-",
             "Link", "Unlink", "-", "TextField", "Select", "Radio", "Checkbox"]],
    // Basic, and the page's HTML source to look into it.
    BasicDebug: [["Undo", "Redo", "-", "Bold", "Italic", "Underline", "-", "NumberedList", "BulletedList", "-",
                  "Link", "Unlink", "-", "TextField", "Select", "Radio", "Checkbox"], ["Source"]],
    // Everything the suite ships the files for.
    Default: [
        ["Source", "-", "Cut", "Copy", "Paste", "PasteText", "-", "Undo", "Redo", "-", "RemoveFormat"],
        ["TextField", "Select", "Radio", "Checkbox"],
        "/",
        ["Bold", "Italic", "Underline", "Strike", "-", "Subscript", "Superscript"],
        ["NumberedList", "BulletedList", "-", "Outdent", "Indent", "-", "Blockquote"],
        ["Link", "Unlink", "Anchor"],
        ["Image", "Table", "HorizontalRule"],
        "/",
        ["Format", "-", "Maximize"]
    ]
};

// Only what the designer uses: nothing that loads further files or offers other content.
var editorRemovedPlugins = "a11yhelp,about,elementspath,resize,magicline,scayt,stylescombo,format,uploadimage," +
    "uploadwidget,image,link,table,tabletools,tableselection,specialchar,sourcearea,maximize," +
    "pastefromgdocs,pastefromlibreoffice,pastefromword,blockquote,horizontalrule";

// The removed plugins that a toolbar set's buttons need back (their dialogs' files are shipped).
var editorToolbarPlugins = {
    BasicFree: "",
    Basic: "link",
    BasicDebug: "link,sourcearea",
    Default: "link,image,table,tabletools,tableselection,sourcearea,maximize,blockquote,horizontalrule,format"
};

// The languages whose files the suite ships; an empty language is taken from the browser's.
function editorLanguage(language) {
    if (language) return language;
    var l = String(navigator.userLanguage || navigator.language || navigator.browserLanguage || "").toLowerCase();
    if (l == "zh-cn" || l == "zh-sg" || l == "zh-hans" || l.indexOf("zh-hans-") == 0) return "zh-cn";
    if (l.indexOf("zh") == 0) return "zh";
    if (l.indexOf("en") == 0) return "en";
    return "zh-cn";
}

function editorConfig(language, toolbar) {
    if (!editorToolbars[toolbar]) toolbar = "BasicFree";
    var kept = editorToolbarPlugins[toolbar].split(","), removed = [], all = editorRemovedPlugins.split(",");
    for (var i = 0; i < all.length; i++) {
        var keep = false;
        for (var j = 0; j < kept.length; j++) keep = keep || kept[j] == all[i];
        if (!keep) removed.push(all[i]);
    }
    language = editorLanguage(language);
    return {
        customConfig: "",
        stylesSet: false,
        language: language,
        defaultLanguage: language,
        toolbar: editorToolbars[toolbar],
        toolbarCanCollapse: false,
        extraPlugins: "bvxforms",
        removePlugins: removed.join(","),
        // The page keeps every attribute the control dialogs write (vartype, disabled, style).
        allowedContent: true,
        // No calls to the editor maker's server.
        versionCheck: false,
        resize_enabled: false,
        // Hidden controls stay visible while the page is designed.
        contentsCss: [CKEDITOR.basePath + "contents.css"],
        bodyClass: "bvx_design"
    };
}
