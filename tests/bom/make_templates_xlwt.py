#!/usr/bin/python3
# A workbook template made by xlwt, which keeps runs of blank cells as one record and
# writes formulas, Boolean cells and outline levels of its own.
# Usage: make_templates_xlwt.py <folder>
import sys

import xlwt

book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('Mul')
boxed = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin; align: horiz center')
money = xlwt.easyxf('font: italic on', num_format_str='#,##0.00')
sheet.write_merge(1, 2, 0, 5, '合并区域', boxed)  # blanks beside and below: MULBLANK records
sheet.write_merge(4, 4, 1, 7, 'wide', boxed)
sheet.write(6, 0, True)
sheet.write(6, 1, xlwt.Formula('2*3'))
sheet.write(6, 2, 1234.5, money)
for r in range(8, 14):
    sheet.write(r, 0, 'row %d' % r)
    sheet.row(r).level = 2 if r in (10, 11) else 1
sheet.col(0).width = 5000
book.add_sheet('Other').write(0, 0, 'kept')
book.save(sys.argv[1] + '/mul.xls')
