/* Drop-down list helpers on a jQuery selection of one SELECT element.
   Plain DOM option handling, so it runs in old Internet Explorer engines as well. */
(function ($) {
    function sel(q) { return q.get(0); }
    function isSelect(el) { return el && el.nodeName && el.nodeName.toUpperCase() == "SELECT"; }

    var jqSize = $.fn.size;

    $.fn.extend({
        /* Number of options; the number of elements for anything but a list. */
        size: function () {
            var el = sel(this);
            if (isSelect(el)) return el.options.length;
            return jqSize ? jqSize.apply(this, arguments) : this.length;
        },
        getSelectedIndex: function () {
            return sel(this).selectedIndex;
        },
        getSelectedText: function () {
            var el = sel(this);
            if (el.options.length == 0 || el.selectedIndex < 0) return "\u4e0b\u62c9\u6846\u4e2d\u65e0\u9009\u9879";
            return el.options[el.selectedIndex].text;
        },
        getSelectedValue: function () {
            var el = sel(this);
            if (el.options.length == 0 || el.selectedIndex < 0) return "\u4e0b\u62c9\u6846\u4e2d\u65e0\u9009\u4e2d\u503c";
            return el.options[el.selectedIndex].value;
        },
        setSelectedValue: function (value) {
            var el = sel(this);
            for (var i = 0; i < el.options.length; i++) {
                if (el.options[i].value == value) { el.selectedIndex = i; break; }
            }
            return this;
        },
        setSelectedText: function (text) {
            var el = sel(this);
            for (var i = 0; i < el.options.length; i++) {
                if (el.options[i].text == text) { el.selectedIndex = i; return this; }
            }
            alert("\u4e0b\u62c9\u6846\u4e2d\u4e0d\u5b58\u5728\u8be5\u9879");
            return this;
        },
        setSelectedIndex: function (index) {
            var el = sel(this);
            if (index >= 0 && index < el.options.length) el.selectedIndex = index;
            return this;
        },
        isExistItem: function (value) {
            var el = sel(this);
            for (var i = 0; i < el.options.length; i++) {
                if (el.options[i].value == value) return true;
            }
            return false;
        },
        addOption: function (text, value) {
            var el = sel(this);
            el.options[el.options.length] = new Option(text, value);
            return this;
        },
        removeItem: function (value) {
            var el = sel(this);
            for (var i = el.options.length - 1; i >= 0; i--) {
                if (el.options[i].value == value) el.remove(i);
            }
            return this;
        },
        removeIndex: function (index) {
            var el = sel(this);
            if (index >= 0 && index < el.options.length) el.remove(index);
            return this;
        },
        removeSelected: function () {
            var el = sel(this);
            if (el.selectedIndex >= 0) el.remove(el.selectedIndex);
            return this;
        },
        clearAll: function () {
            sel(this).options.length = 0;
            return this;
        }
    });
})(jQuery);
