/* The page controls of the input-page designer: text field, select, radio button and check box,
   each made and changed through the suite's own dialog. Every control gets a name (the page
   variable); text fields, selects and check boxes an id equal to it; radio buttons the class
   "bvx_" + name, by which the actuator's page enables, disables, shows and hides the group; all
   the attribute vartype, and disabled and display none as chosen. */
(function () {
    var controls = {
        textfield: { button: "TextField", title: "文本框属性", label: "文本框", tag: "input", type: "text" },
        select: { button: "Select", title: "下拉框属性", label: "下拉框", tag: "select" },
        radio: { button: "Radio", title: "单选按钮属性", label: "单选按钮", tag: "input", type: "radio" },
        checkbox: { button: "Checkbox", title: "复选框属性", label: "复选框", tag: "input", type: "checkbox" }
    };
    var varTypes = [["字符", "text"], ["数字", "num"]];
    // Page variables become names in the run's script.
    var namePattern = /^[A-Za-z][A-Za-z0-9_]*$/;

    function kindOf(element) {
        if (!element || element.type != CKEDITOR.NODE_ELEMENT) return null;
        var tag = element.getName();
        if (tag == "select") return "select";
        if (tag != "input") return null;
        var type = (element.getAttribute("type") || "text").toLowerCase();
        if (type == "text") return "textfield";
        if (type == "radio" || type == "checkbox") return type;
        return null;
    }

    function selectedControl(editor, kind) {
        var sel = editor.getSelection(), el = sel && sel.getSelectedElement();
        return kindOf(el) == kind ? el : null;
    }

    // Another control of the page with that name; the radio buttons of one group share theirs.
    function nameTaken(editor, name, self, kind) {
        var list = editor.editable().find("input, select");
        for (var i = 0; i < list.count(); i++) {
            var el = list.getItem(i);
            if (self && el.equals(self)) continue;
            if (el.getAttribute("name") != name) continue;
            if (kind == "radio" && kindOf(el) == "radio") continue;
            return true;
        }
        return false;
    }

    function setFlag(el, attribute, on) {
        if (on) el.setAttribute(attribute, attribute);
        else el.removeAttribute(attribute);
    }

    function nameField(editor, kind) {
        return {
            type: "text", id: "name", label: "名称", "default": "",
            validate: function () {
                var v = CKEDITOR.tools.trim(this.getValue());
                if (!v) return "请填写控件的名称。";
                if (!namePattern.test(v)) return "名称须以英文字母开头，只能由英文字母、数字和下划线组成。";
                if (nameTaken(editor, v, this.getDialog().control, kind)) return "页面中已有名为 " + v + " 的控件。";
                return true;
            },
            setup: function (el) { this.setValue(el.getAttribute("name") || ""); },
            commit: function (el) {
                var v = CKEDITOR.tools.trim(this.getValue());
                el.setAttribute("name", v);
                if (kind != "radio") {
                    el.setAttribute("id", v);
                    return;
                }
                var kept = [], classes = (el.getAttribute("class") || "").split(/\s+/);
                for (var i = 0; i < classes.length; i++)
                    if (classes[i] && classes[i].indexOf("bvx_") != 0) kept.push(classes[i]);
                kept.push("bvx_" + v);
                el.setAttribute("class", kept.join(" "));
            }
        };
    }

    function valueField(label) {
        return {
            type: "text", id: "value", label: label, "default": "",
            setup: function (el) { this.setValue(el.getAttribute("value") || ""); },
            commit: function (el) {
                var v = this.getValue();
                if (v !== "") el.setAttribute("value", v);
                else el.removeAttribute("value");
            }
        };
    }

    function checkedField() {
        return {
            type: "checkbox", id: "checked", label: "选中 checked", "default": "",
            setup: function (el) { this.setValue(el.hasAttribute("checked")); },
            commit: function (el) { setFlag(el, "checked", this.getValue()); }
        };
    }

    // The select's items, one a line: text=value (a line without "=" is both).
    function optionsFields(editor) {
        return [{
            type: "textarea", id: "options", label: "选项(每行一项：文字=值)", "default": "", rows: 5,
            setup: function (el) {
                var lines = [], opts = el.$.options;
                for (var i = 0; i < opts.length; i++) lines.push(opts[i].text + "=" + opts[i].value);
                this.setValue(lines.join("\n"));
            },
            commit: function (el) {
                while (el.getFirst()) el.getFirst().remove();
                var lines = this.getValue().split(/\r?\n/);
                for (var i = 0; i < lines.length; i++) {
                    var line = CKEDITOR.tools.trim(lines[i]);
                    if (!line) continue;
                    var at = line.indexOf("=");
                    var option = editor.document.createElement("option");
                    option.setAttribute("value", at < 0 ? line : line.substring(at + 1));
                    option.setText(at < 0 ? line : line.substring(0, at));
                    el.append(option);
                }
            }
        }, {
            type: "text", id: "selected", label: "选中的值", "default": "",
            setup: function (el) {
                var opts = el.$.options, v = "";
                for (var i = 0; i < opts.length; i++) if (opts[i].getAttribute("selected") !== null) v = opts[i].value;
                this.setValue(v);
            },
            commit: function (el) {
                var v = this.getValue(), opts = el.$.options;
                for (var i = 0; i < opts.length; i++) {
                    if (opts[i].value == v && v !== "") opts[i].setAttribute("selected", "selected");
                    else opts[i].removeAttribute("selected");
                }
            }
        }];
    }

    function commonFields() {
        return [{
            type: "select", id: "vartype", label: "数据类型", items: varTypes, "default": "text",
            setup: function (el) { this.setValue(el.getAttribute("vartype") == "num" ? "num" : "text"); },
            commit: function (el) { el.setAttribute("vartype", this.getValue()); }
        }, {
            type: "hbox", widths: ["50%", "50%"], children: [{
                type: "checkbox", id: "disabled", label: "禁用 disabled", "default": "",
                setup: function (el) { this.setValue(el.hasAttribute("disabled")); },
                commit: function (el) { setFlag(el, "disabled", this.getValue()); }
            }, {
                type: "checkbox", id: "hidden", label: "隐藏 display", "default": "",
                setup: function (el) { this.setValue(el.getStyle("display") == "none"); },
                commit: function (el) {
                    if (this.getValue()) el.setStyle("display", "none");
                    else el.removeStyle("display");
                }
            }]
        }];
    }

    function dialogFor(kind) {
        return function (editor) {
            var c = controls[kind];
            var elements = [nameField(editor, kind)];
            if (kind == "textfield") elements.push(valueField("初始值"));
            if (kind == "radio" || kind == "checkbox") elements.push(valueField("值"), checkedField());
            if (kind == "select") elements = elements.concat(optionsFields(editor));
            elements = elements.concat(commonFields());
            return {
                title: c.title,
                minWidth: 340,
                minHeight: kind == "select" ? 260 : 170,
                onShow: function () {
                    this.control = selectedControl(editor, kind);
                    if (this.control) this.setupContent(this.control);
                },
                onOk: function () {
                    var el = this.control, isNew = !el;
                    if (isNew) {
                        el = editor.document.createElement(c.tag);
                        if (c.type) el.setAttribute("type", c.type);
                    }
                    this.commitContent(el);
                    if (isNew) editor.insertElement(el);
                    else editor.fire("change");
                },
                contents: [{ id: "info", label: c.title, elements: elements }]
            };
        };
    }

    CKEDITOR.plugins.add("bvxforms", {
        requires: "dialog",
        init: function (editor) {
            for (var kind in controls) {
                if (!controls.hasOwnProperty(kind)) continue;
                var c = controls[kind];
                CKEDITOR.dialog.add("bvx" + kind, dialogFor(kind));
                editor.addCommand(kind, new CKEDITOR.dialogCommand("bvx" + kind));
                // The icons of these names come with the editor's strip of plugin icons.
                editor.ui.addButton(c.button, { label: c.label, command: kind, toolbar: "forms" });
            }
            // A double click on a control opens its dialog.
            editor.on("doubleclick", function (evt) {
                var kind = kindOf(evt.data.element);
                if (kind) evt.data.dialog = "bvx" + kind;
            });
            // A click selects the whole control, so a toolbar button then changes it.
            editor.on("contentDom", function () {
                var editable = editor.editable();
                editable.attachListener(editable, "click", function (evt) {
                    var target = evt.data.getTarget();
                    if (kindOf(target)) editor.getSelection().selectElement(target);
                });
            });
        }
    });

    // Hidden controls stay visible, faded, while the page is designed.
    CKEDITOR.addCss(".bvx_design input[style*=\"none\"], .bvx_design select[style*=\"none\"]" +
                    " { display: inline-block !important; opacity: 0.45; }");
})();
