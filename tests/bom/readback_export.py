#!/usr/bin/python3
# Reads back with xlrd the workbooks that the BOM export tests wrote (out/*.xls of the fixture
# folder) and checks their cells, fills and row groups against what the exports must write.
# Usage: readback_export.py <fixture folder>
import os
import sys

import xlrd

failures = []
E, T, N = xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER


def check(ok, what):
    if not ok:
        failures.append(what)


def open_book(path):
    return xlrd.open_workbook(path, formatting_info=True)


def value(sheet, r, c):
    """(type, value) of a cell, rows and columns from 1; an empty text counts as empty."""
    if r - 1 >= sheet.nrows or c - 1 >= sheet.row_len(r - 1):
        return (E, '')
    x = sheet.cell(r - 1, c - 1)
    if x.ctype in (xlrd.XL_CELL_BLANK, E) or (x.ctype == T and x.value == ''):
        return (E, '')
    return (x.ctype, x.value)


def check_rows(tag, sheet, first_row, rows):
    for i, row in enumerate(rows):
        r = first_row + i
        for c, want in enumerate(row, start=1):
            if want is None:
                continue
            want_cell = (N, float(want)) if isinstance(want, (int, float)) else ((E, '') if want == '' else (T, want))
            got = value(sheet, r, c)
            check(got == want_cell, '%s: cell (%d, %d) is %r, not %r' % (tag, r, c, got, want_cell))


def fill(book, sheet, r, c):
    xf = book.xf_list[sheet.cell_xf_index(r - 1, c - 1)]
    return xf.background.pattern_colour_index if xf.background.fill_pattern else None


def level(sheet, r):
    info = sheet.rowinfo_map.get(r - 1)
    return info.outline_level if info else 0


def by_part(folder):
    out = lambda n: os.path.join(folder, 'out', n)
    fetched = [['TA-100', 'Top assembly', '', 3, ''],
               ['P-01', 'Plate M6" x 2', 'Steel', 6, ''],
               ['SA-200', 'Sub assembly', '', 3, ''],
               ['Q-9', "Washer 'flat'", '', 12, ''],
               [12.5, 'Pin', 'C:\\alloys\\7075', 3, '']]
    for name in ('bypart.xls', 'factor.xls'):
        s = open_book(out(name)).sheet_by_index(0)
        check(s.nrows == 8, '%s: %d rows' % (name, s.nrows))
        check_rows(name, s, 3, [['代号', '名称', '材料', '数量', '备注']])
        check_rows(name, s, 4, fetched)
    # 材料 typed into the grid: Iron for BomP1 (read as Steel); BomQ's typed reference keeps the
    # value last read (empty); then Brass typed over the reference.
    typed = [row[:] for row in fetched]
    typed[1][2] = 'Iron'
    for name, factor in (('typed.xls', 1), ('typed2.xls', 1)):
        s = open_book(out(name)).sheet_by_index(0)
        want = [row[:3] + [row[3] // 3 * factor, row[4]] for row in typed]
        if name == 'typed2.xls':
            want[3][2] = 'Brass'
        check(s.nrows == 8, '%s: %d rows' % (name, s.nrows))
        check_rows(name, s, 4, want)
    s = open_book(out('noquantity.xls')).sheet_by_index(0)
    check_rows('noquantity.xls', s, 4, [[None, None, None, ''] for _ in fetched])
    s = open_book(out('hosted.xls')).sheet_by_index(0)
    check(s.nrows == 5, 'hosted.xls: %d rows' % s.nrows)
    check_rows('hosted.xls', s, 4, [['F-1', 'Frame', '', 3, ''], ['B-8', 'Bolt "M8"', '', 12, '']])


def grouped(folder):
    out = lambda n: os.path.join(folder, 'out', n)
    head = ['编号', '名称', '代号', '材料', '数量', '统计数量']
    tree = [['BomTop', 'BomTop', 'Top assembly', 'TA-100', '', '', 1],
            ['', '', 'Plate M6" x 2', 'P-01', 'Steel', '', 2],
            ['', '', 'Pin', 12.5, 'C:\\alloys\\7075', '', 1],
            ['BomTop', 'BomSub', 'Sub assembly', 'SA-200', '', '', 1],
            ['', '', "Washer 'flat'", 'Q-9', '', '', 4]]
    twice = [row[:6] + [row[6] * 2] for row in tree]
    for name, first, rows, levels in (('grouped.xls', 'Parent', twice, [0, 1, 1, 1, 2]),
                                      ('noparent.xls', 'Parts list', tree, [0, 1, 1, 1, 2]),
                                      ('subnorows.xls', 'Parent', tree[:4], [0, 1, 1, 1])):
        book = open_book(out(name))
        s = book.sheet_by_index(0)
        check(s.nrows == 1 + len(rows), '%s: %d rows' % (name, s.nrows))
        check_rows(name, s, 1, [[first] + head])
        check_rows(name, s, 2, rows)
        got = [level(s, r) for r in range(2, 2 + len(rows))]
        check(got == levels, '%s: outline levels %r, not %r' % (name, got, levels))
        for i, row in enumerate(rows):
            r = 2 + i
            assembly = row[1] != ''
            for c in range(1, 8):
                f = fill(book, s, r, c)
                # Excel's ColorIndex 40 is the palette's entry 47 in the file.
                check((f == 47) == assembly, '%s: cell (%d, %d) fill %r' % (name, r, c, f))
    typed = [row[:] for row in tree]
    typed[1][4] = 'Iron'
    s = open_book(out('typedgrouped.xls')).sheet_by_index(0)
    check(s.nrows == 1 + len(typed), 'typedgrouped.xls: %d rows' % s.nrows)
    check_rows('typedgrouped.xls', s, 2, typed)
    s = open_book(out('loop.xls')).sheet_by_index(0)
    check(s.nrows == 5, 'loop.xls: %d rows' % s.nrows)
    check_rows('loop.xls', s, 2, [['Top', 'Top'], ['Top', 'Inner'], ['', '', None, None, None, 2], ['Inner', 'top']])


def deep(folder):
    # Deep1 > Deep2 > ... > Deep9 > Leaf: Excel keeps seven outline levels, so the rows below
    # the seventh stay in it; the default bom2.xls starts the list in row 3.
    out = lambda n: os.path.join(folder, 'out', n)
    s = open_book(out('deep.xls')).sheet_by_index(0)
    check_rows('deep.xls', s, 3, [['上级部件', '编号', '代号', '名称', '材料', '数量', '备注', '统计数量']])
    names = ['Deep1', 'Base'] + ['Deep%d' % k for k in range(2, 10)] + ['Leaf']
    parents = ['Deep1', ''] + ['Deep%d' % k for k in range(1, 9)] + ['']
    codes = ['D-1', 'B-01'] + ['D-%d' % k for k in range(2, 10)] + ['L-09']
    counts = [1, 2] + [1] * 8 + [3]
    rows = [[p, n if p else '', c, None, None, None, None, q] for p, n, c, q in zip(parents, names, codes, counts)]
    check(s.nrows == 3 + len(rows), 'deep.xls: %d rows' % s.nrows)
    check_rows('deep.xls', s, 4, rows)
    got = [level(s, r) for r in range(4, 4 + len(rows))]
    want = [0, 1, 1, 2, 3, 4, 5, 6, 7, 7, 7]
    check(got == want, 'deep.xls: outline levels %r, not %r' % (got, want))
    # A chain Top > A1 > ... > An with Pin in An, written from BomParent in A1.
    for n, want in ((6, [0, 1, 2, 3, 4, 5, 6, 7]), (7, [0, 1, 2, 3, 4, 5, 6, 7, 7])):
        name = 'chain%d.xls' % n
        s = open_book(out(name)).sheet_by_index(0)
        check(s.nrows == 1 + len(want), '%s: %d rows' % (name, s.nrows))
        check_rows(name, s, 2 + len(want) - 1, [['', '', None, None, None, 2]])
        got = [level(s, r) for r in range(2, 2 + len(want))]
        check(got == want, '%s: outline levels %r, not %r' % (name, got, want))


NEW_INSTALLATION_ROWS = ([['D-1', '第1层部件', '', 1, ''], ['B-01', '底板', 'Q235', 2, '镀锌']] +
                         [['D-%d' % k, '第%d层部件' % k, '', 1, ''] for k in range(2, 10)] +
                         [['L-09', '销轴', '45钢', 3, '']])


def new_installation(folder):
    # The seed's columns fill the default bom1.xls: 代号, 名称, 材料 from the documents, the
    # counted quantity under 数量 (not Base's own 数量 property), 备注.
    s = open_book(os.path.join(folder, 'out', 'newinstall.xls')).sheet_by_index(0)
    check_rows('newinstall.xls', s, 3, [['代号', '名称', '材料', '数量', '备注']])
    want = NEW_INSTALLATION_ROWS
    check(s.nrows == 3 + len(want), 'newinstall.xls: %d rows' % s.nrows)
    check_rows('newinstall.xls', s, 4, want)


def seed(folder):
    # The seed brevanto.cfg as Debian's sqlcipher reads it: the property columns in their order
    # and the quantity property.
    import subprocess
    out = lambda n: os.path.join(folder, 'out', n)
    key = open(out('key.bin'), 'rb').read().split(b'\0', 1)[0]
    sql = (b"PRAGMA key = '" + key.replace(b"'", b"''") + b"';\nPRAGMA kdf_iter = 1000;\n"
           b"SELECT id || '|' || KeyName || '|' || CustomName || '|' || Diffed FROM CustomPropNames ORDER BY OrderID;\n"
           b"SELECT OptionName || '=' || OptionText FROM BrevOptions ORDER BY id;\n")
    r = subprocess.run(['sqlcipher', out('seed.cfg')], input=sql, capture_output=True)
    got = r.stdout.decode('utf-8', 'replace').split()
    want = ['1|代号|代号|0', '2|名称|名称|0', '3|材料|材料|0', '4|数量|数量|0', '5|备注|备注|0', 'CountPropName=数量']
    check(got == want, 'seed.cfg by sqlcipher: %r %r' % (got, r.stderr.decode('utf-8', 'replace')))


def unchanged(folder):
    a = open_book(os.path.join(folder, 'plain.xls'))
    b = open_book(os.path.join(folder, 'out', 'plain.xls'))
    check(a.nsheets == b.nsheets, 'plain.xls: sheets')
    sa, sb = a.sheet_by_index(0), b.sheet_by_index(0)
    cells = lambda s: [[(s.cell(r, c).ctype, s.cell(r, c).value) for c in range(s.row_len(r))] for r in range(s.nrows)]
    check(cells(sa) == cells(sb), 'plain.xls: cells differ from the template')
    check(len(b.name_obj_list) == 0, 'plain.xls: names')


for step in (by_part, grouped, deep, new_installation, seed, unchanged):
    try:
        step(sys.argv[1])
    except Exception as e:  # a missing or unreadable workbook
        failures.append('%s: %r' % (step.__name__, e))
for f in failures:
    print('FAIL', f)
print('xlrd: %d failures' % len(failures))
sys.exit(1 if failures else 0)
