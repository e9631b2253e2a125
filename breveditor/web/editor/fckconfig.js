/* The editor's settings for the suite's pages: the toolbar sets and the editor options. */
var editorToolbars = {
    // The input-page designer: undo, redo and the four page controls.
    BasicFree: [["Undo", "Redo", "-", "TextField", "Select", "Radio", "Checkbox"]]
};

function editorConfig(language, toolbar) {
    return {
        customConfig: "",
        stylesSet: false,
        language: language,
        defaultLanguage: language,
        toolbar: editorToolbars[toolbar] || editorToolbars.BasicFree,
        toolbarCanCollapse: false,
        extraPlugins: "bvxforms",
        // Only what the designer uses: nothing that loads further files or offers other content.
        removePlugins: "a11yhelp,about,elementspath,resize,magicline,scayt,stylescombo,format,uploadimage," +
            "uploadwidget,image,link,table,tabletools,tableselection,specialchar,sourcearea,maximize," +
            "pastefromgdocs,pastefromlibreoffice,pastefromword,blockquote,horizontalrule",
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
