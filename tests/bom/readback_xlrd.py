#!/usr/bin/python3
# Reads the workbooks that the workbook tests saved back with xlrd (formatting information on)
# and checks them against their template and what the test wrote (the .json beside each).
# Usage: readback_xlrd.py <fixture folder>
import glob
import json
import os
import sys

import olefile
import xlrd

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def xf_sig(book, xf_index, with_fill=True):
    xf = book.xf_list[xf_index]
    f = book.font_list[xf.font_index]
    b, a, bg = xf.border, xf.alignment, xf.background
    sig = {
        'font': (f.name, f.height, f.bold, f.italic, f.colour_index, f.underline_type, f.struck_out),
        'format': book.format_map[xf.format_key].format_str,
        'border': (b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style,
                   b.left_colour_index, b.right_colour_index, b.top_colour_index, b.bottom_colour_index),
        'align': (a.hor_align, a.vert_align, a.text_wrapped, a.rotation, a.indent_level),
        'locked': xf.protection.cell_locked,
    }
    if with_fill:
        sig['fill'] = (bg.fill_pattern, bg.pattern_colour_index, bg.background_colour_index)
    return sig


def cell(sheet, r, c):
    if r < sheet.nrows and c < sheet.row_len(r):
        x = sheet.cell(r, c)
        xf = x.xf_index if x.xf_index is not None and x.xf_index >= 0 else None
        return x.ctype, x.value, xf
    return xlrd.XL_CELL_EMPTY, '', None


def default_xf(sheet, r, c):
    ri = sheet.rowinfo_map.get(r)
    if ri is not None and ri.has_default_xf_index:
        return ri.xf_index
    ci = sheet.colinfo_map.get(c)
    return ci.xf_index if ci is not None else 15


def check_writes(tag, out, sheet, writes):
    """The written cells: type, value and fill."""
    for (r, c), w in writes.items():
        ctype, value, xf = cell(sheet, r, c)
        where = '%s: cell (%d, %d)' % (tag, r + 1, c + 1)
        if 'text' in w:
            check(ctype == xlrd.XL_CELL_TEXT and value == w['text'],
                  '%s is %r of type %d, expected the text %r' % (where, value, ctype, w['text']))
        if 'number' in w:
            check(ctype == xlrd.XL_CELL_NUMBER and abs(value - w['number']) <= 1e-9 * max(1, abs(w['number'])),
                  '%s is %r of type %d, expected the number %r' % (where, value, ctype, w['number']))
        if 'fill' in w:
            bg = out.xf_list[xf].background if xf is not None else None
            check(bg is not None and bg.fill_pattern == 1 and bg.pattern_colour_index == w['fill'],
                  '%s has fill %r, expected solid colour %d' % (
                      where, bg and (bg.fill_pattern, bg.pattern_colour_index), w['fill']))
            if w['fill'] == 47:
                check(out.colour_map[47] == (255, 204, 153), '%s: palette entry 47 is %r' % (where, out.colour_map[47]))


def check_levels(tag, sheet, levels, base):
    rows = set(sheet.rowinfo_map) | set(levels) | set(base)
    for r in sorted(rows):
        want = levels.get(r, base.get(r, 0))
        ri = sheet.rowinfo_map.get(r)
        got = ri.outline_level if ri is not None else 0
        check(got == want, '%s: row %d has outline level %d, expected %d' % (tag, r + 1, got, want))
    if levels:
        check(sheet.show_outline_symbols == 1, '%s: outline symbols are not shown' % tag)


def boundsheets(path):
    """Name, kind and visibility of every sheet (charts too) from the workbook globals."""
    data = olefile.OleFileIO(path).openstream('Workbook').read()
    sheets, pos = [], 0
    while pos + 4 <= len(data):
        rtype, size = int.from_bytes(data[pos:pos + 2], 'little'), int.from_bytes(data[pos + 2:pos + 4], 'little')
        body = data[pos + 4:pos + 4 + size]
        if rtype == 0x0085:
            cch, wide = body[6], body[7] & 1
            name = body[8:8 + cch * (2 if wide else 1)].decode('utf-16-le' if wide else 'latin-1')
            sheets.append((name, body[5], body[4]))
        if rtype == 0x000A:
            break
        pos += 4 + size
    return sheets


def other_streams(path):
    ole = olefile.OleFileIO(path)
    return {'/'.join(e): ole.openstream(e).read() for e in ole.listdir() if e != ['Workbook']}


def check_offsets(tag, path):
    """The positions a workbook stream keeps of itself, which xlrd does not need: sheets
    (BOUNDSHEET), row blocks (INDEX, DBCELL) and the column width record."""
    data = olefile.OleFileIO(path).openstream('Workbook').read()
    kinds, pos = {}, 0
    while pos + 4 <= len(data):
        rtype, size = int.from_bytes(data[pos:pos + 2], 'little'), int.from_bytes(data[pos + 2:pos + 4], 'little')
        kinds[pos] = rtype
        pos += 4 + size
    u32 = lambda at: int.from_bytes(data[at:at + 4], 'little')
    u16 = lambda at: int.from_bytes(data[at:at + 2], 'little')
    cells = {0x0006, 0x00BD, 0x00BE, 0x00FD, 0x0201, 0x0203, 0x0204, 0x0205, 0x027E}
    for at, rtype in kinds.items():
        if rtype == 0x0085:
            check(kinds.get(u32(at + 4)) == 0x0809, '%s: a sheet offset misses its BOF' % tag)
        elif rtype == 0x020B:
            size = u16(at + 2)
            check(u32(at + 16) == 0 or kinds.get(u32(at + 16)) == 0x0055, '%s: INDEX misses DEFCOLWIDTH' % tag)
            for k in range(20, 4 + size, 4):
                check(kinds.get(u32(at + k)) == 0x00D7, '%s: INDEX entry misses its DBCELL' % tag)
        elif rtype == 0x00D7:
            first = at - u32(at + 4)
            check(kinds.get(first) == 0x0208, '%s: DBCELL at %d misses its first ROW' % (tag, at))
            # Each offset leads from the first row's end (then from the cell before) to a cell.
            cell = first + 20
            for k in range(8, 4 + u16(at + 2), 2):
                cell += u16(at + k)
                if u16(at + k) or k == 8:
                    check(kinds.get(cell) in cells | {0x00D7}, '%s: DBCELL at %d points beside a cell' % (tag, at))


def compare_files(tag, tmpl_path, out_path):
    check(boundsheets(tmpl_path) == boundsheets(out_path),
          '%s: sheets %r, expected %r' % (tag, boundsheets(out_path), boundsheets(tmpl_path)))
    t, o = other_streams(tmpl_path), other_streams(out_path)
    check(t == o, '%s: other streams %r, expected %r' % (tag, sorted(o), sorted(t)))


def compare_with_template(tag, tmpl, out, writes, levels):
    check(tmpl.sheet_names() == out.sheet_names(), '%s: sheets %r, expected %r' % (tag, out.sheet_names(), tmpl.sheet_names()))
    check(tmpl.colour_map == out.colour_map, '%s: the palette changed' % tag)
    tnames = {(n.name, n.scope): n.raw_formula for n in tmpl.name_obj_list}
    onames = {(n.name, n.scope): n.raw_formula for n in out.name_obj_list}
    check(tnames == onames, '%s: defined names %r, expected %r' % (tag, sorted(onames), sorted(tnames)))
    for si in range(min(tmpl.nsheets, out.nsheets)):
        ts, os_ = tmpl.sheet_by_index(si), out.sheet_by_index(si)
        stag = '%s, sheet %s' % (tag, ts.name)
        sw = writes if si == 0 else {}
        check(sorted(ts.merged_cells) == sorted(os_.merged_cells),
              '%s: merged %r, expected %r' % (stag, os_.merged_cells, ts.merged_cells))
        check(ts.visibility == os_.visibility, '%s: visibility' % stag)
        notes = lambda s: {k: (n.text, n.author) for k, n in s.cell_note_map.items()}
        check(notes(ts) == notes(os_), '%s: comments %r, expected %r' % (stag, notes(os_), notes(ts)))
        links = lambda s: {k: (h.url_or_path, h.desc) for k, h in s.hyperlink_map.items()}
        check(links(ts) == links(os_), '%s: links %r, expected %r' % (stag, links(os_), links(ts)))
        panes = lambda s: (s.horz_split_pos, s.vert_split_pos, s.panes_are_frozen)
        check(panes(ts) == panes(os_), '%s: panes %r, expected %r' % (stag, panes(os_), panes(ts)))
        for c in set(ts.colinfo_map) | set(os_.colinfo_map):
            t, o = ts.colinfo_map.get(c), os_.colinfo_map.get(c)
            check(t is not None and o is not None and (t.width, t.hidden, t.xf_index) == (o.width, o.hidden, o.xf_index),
                  '%s: column %d width/hidden/format differ' % (stag, c + 1))
        for r in set(ts.rowinfo_map) | set(os_.rowinfo_map):
            t, o = ts.rowinfo_map.get(r), os_.rowinfo_map.get(r)
            if o is None:
                check(False, '%s: row %d lost its row record' % (stag, r + 1))
            elif t is None:
                check(o.height == ts.default_row_height and not o.hidden,
                      '%s: new row %d has height %d, expected the default %r' % (stag, r + 1, o.height, ts.default_row_height))
            else:
                check((t.height, t.hidden, t.has_default_height) == (o.height, o.hidden, o.has_default_height),
                      '%s: row %d height differs' % (stag, r + 1))
        base = {r: ri.outline_level for r, ri in ts.rowinfo_map.items() if ri.outline_level}
        check_levels(stag, os_, levels if si == 0 else {}, base)
        for r in range(max(ts.nrows, os_.nrows)):
            for c in range(max(ts.row_len(r) if r < ts.nrows else 0, os_.row_len(r) if r < os_.nrows else 0)):
                tt, tv, txf = cell(ts, r, c)
                ot, ov, oxf = cell(os_, r, c)
                where = '%s: cell (%d, %d)' % (stag, r + 1, c + 1)
                w = sw.get((r, c))
                if w is None or not ('text' in w or 'number' in w):
                    # A fill on an empty cell makes it a blank one.
                    made_blank = w is not None and tt == xlrd.XL_CELL_EMPTY and ot == xlrd.XL_CELL_BLANK
                    check((tt, tv) == (ot, ov) or made_blank, '%s is %r (%d), expected %r (%d)' % (where, ov, ot, tv, tt))
                filled = w is not None and 'fill' in w
                if txf is None and oxf is None:
                    continue
                if txf is None:
                    txf = default_xf(ts, r, c)
                if oxf is None:
                    oxf = default_xf(os_, r, c)
                check(xf_sig(tmpl, txf, not filled) == xf_sig(out, oxf, not filled),
                      '%s: format %r, expected %r' % (where, xf_sig(out, oxf, not filled), xf_sig(tmpl, txf, not filled)))
        if si == 0:
            check_writes(stag, out, os_, sw)


def rgb(book, index):
    return book.colour_map.get(index)


def check_xml_template(tag, out, writes, levels):
    """The hand-written XML spreadsheet: its values, styles, widths, merges, names."""
    check(out.sheet_names() == ['BOM', 'Notes'], '%s: sheets %r' % (tag, out.sheet_names()))
    bom, notes = out.sheet_by_index(0), out.sheet_by_index(1)

    def fmt(sheet, r, c):
        return out.xf_list[sheet.cell_xf_index(r, c)]

    def font(sheet, r, c):
        return out.font_list[fmt(sheet, r, c).font_index]

    check(bom.cell_value(0, 0) == '材料明细表', '%s: title %r' % (tag, bom.cell_value(0, 0)))
    f = font(bom, 0, 0)
    check((f.bold, f.height, rgb(out, f.colour_index)) == (1, 320, (0x1F, 0x4E, 0x79)), '%s: title font' % tag)
    bg = fmt(bom, 0, 0).background
    check(bg.fill_pattern == 1 and rgb(out, bg.pattern_colour_index) == (0xFF, 0xF2, 0xCC), '%s: title fill' % tag)
    check(fmt(bom, 0, 0).alignment.hor_align == 2 and fmt(bom, 0, 0).alignment.vert_align == 1, '%s: title alignment' % tag)
    check(sorted(bom.merged_cells) == [(0, 1, 0, 5)], '%s: merged %r' % (tag, bom.merged_cells))
    check(fmt(bom, 0, 4).background.fill_pattern == 1, '%s: the merged range is not filled across' % tag)
    for c, text in enumerate(['PartNo', '名称', 'Qty', 'Material', 'Price']):
        check(bom.cell(2, c).ctype == xlrd.XL_CELL_TEXT and bom.cell_value(2, c) == text, '%s: heading %d' % (tag, c))
        x = fmt(bom, 2, c)
        b = x.border
        check(font(bom, 2, c).bold == 1 and rgb(out, x.background.pattern_colour_index) == (192, 192, 192) and
              (b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style) == (1, 1, 1, 2),
              '%s: heading %d format' % (tag, c))
    g3 = fmt(bom, 2, 6)
    check(font(bom, 2, 6).name == '宋体' and rgb(out, font(bom, 2, 6).colour_index) == (255, 0, 0) and
          out.format_map[g3.format_key].format_str == '@', '%s: text-format cell' % tag)
    check(bom.cell_value(3, 6) == 3.25 and out.format_map[fmt(bom, 3, 6).format_key].format_str == '0.00' and
          font(bom, 3, 6).italic == 1 and font(bom, 3, 6).name == 'Times New Roman', '%s: money cell' % tag)
    check(bom.cell(4, 6).ctype == xlrd.XL_CELL_BOOLEAN and bom.cell_value(4, 6) == 1, '%s: Boolean cell' % tag)
    check(bom.cell_value(5, 6) == 45352.5, '%s: date cell %r' % (tag, bom.cell_value(5, 6)))
    check(bom.rowinfo_map[0].height == 600 and bom.rowinfo_map[4].height == 405, '%s: row heights' % tag)
    # Column widths from points, for Arial 10 (digits 7 pixels wide).
    widths = {c: bom.colinfo_map[c].width for c in (0, 1, 4)}
    check(widths == {0: 4681, 1: 7314, 4: 2925}, '%s: column widths %r' % (tag, widths))
    check(out.font_list[out.xf_list[bom.colinfo_map[4].xf_index].font_index].italic == 1, '%s: column format' % tag)
    names = {n.name: n.area2d(clipped=False)[1:] + (n.area2d(clipped=False)[0].name,) for n in out.name_obj_list}
    check(names == {'PartNo': (2, 3, 0, 1, 'BOM'), '名称': (2, 3, 1, 2, 'BOM'), 'Qty': (2, 3, 2, 3, 'BOM'),
                    'Material': (2, 4, 3, 4, 'BOM'), 'OnNotes': (1, 2, 1, 2, 'Notes')}, '%s: names %r' % (tag, names))
    check(notes.cell_value(0, 0) == 'Second sheet' and notes.cell_value(1, 1) == 42.0, '%s: second sheet' % tag)
    check(sorted(notes.merged_cells) == [(4, 6, 0, 3)], '%s: second sheet merges %r' % (tag, notes.merged_cells))
    check(notes.colinfo_map[0].width == 5851, '%s: second sheet width' % tag)
    check_writes(tag, out, bom, writes)
    check_levels(tag, bom, levels, {})


def main():
    folder = sys.argv[1]
    cases = sorted(glob.glob(os.path.join(folder, 'out', '*.json')))
    check(len(cases) >= 5, 'only %d saved workbooks to read' % len(cases))
    for case in cases:
        with open(case, encoding='utf-8') as f:
            x = json.load(f)
        tag = x['output']
        out = xlrd.open_workbook(os.path.join(folder, 'out', x['output']), formatting_info=True, ragged_rows=True)
        check_offsets(tag, os.path.join(folder, 'out', x['output']))
        writes = {(c['row'], c['col']): c for c in x['cells']}
        levels = {int(r): l for r, l in x['levels'].items()}
        if x['template'].endswith('.xml'):
            check_xml_template(tag, out, writes, levels)
            clsid = olefile.OleFileIO(os.path.join(folder, 'out', x['output'])).root.clsid
            check(clsid == '00020820-0000-0000-C000-000000000046', '%s: compound file class %s' % (tag, clsid))
        else:
            tmpl = xlrd.open_workbook(os.path.join(folder, x['template']), formatting_info=True, ragged_rows=True)
            compare_files(tag, os.path.join(folder, x['template']), os.path.join(folder, 'out', x['output']))
            compare_with_template(tag, tmpl, out, writes, levels)
        print('xlrd: %s read, %d cells written checked' % (tag, len(writes)))
    for f in failures[:60]:
        print('FAIL', f)
    if failures:
        print('%d failures' % len(failures))
        sys.exit(1)


main()
