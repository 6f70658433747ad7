# Writes the xlsx files the excel_open tests read, with two independent libraries:
# xlsxwriter (shared, rich and inline strings, numbers, booleans, error values, formulas
# with cached results, dates by format, merges, widths, several sheets, defined names,
# a table, an image, the 1904 date system, custom properties) and openpyxl (inline
# strings, a table, an uncached formula, absolute relationship targets; a table, a
# comment, a link, a picture and a chart by absolute targets, and by relative ones from
# parts in other folders). Also a copy
# of one file whose sheet list runs against its relationship ids, and one with parts
# no reader models (printer settings, an unused image). Usage: make_workbooks.py FOLDER
import sys, os, zlib, struct, zipfile, datetime, re
out = sys.argv[1]
def png():
    raw = b'\x00\xff\x00\x00' * 1
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(os.path.join(out, 'dot.png'), 'wb').write(png())

import xlsxwriter
wb = xlsxwriter.Workbook(os.path.join(out, 'xw.xlsx'))
a = wb.add_worksheet('Alpha'); b = wb.add_worksheet('Beta')
date = wb.add_format({'num_format': 'yyyy-mm-dd'}); red = wb.add_format({'num_format': '[Red]0.00'})
days = wb.add_format({'num_format': '0.0 "days"'})
a.write_string('A1', 'shared & <text>'); a.write_number('B1', 2.5); a.write_boolean('C1', True)
a.write_formula('D1', '=B1*2', None, 5); a.write_formula('E1', '=NA()', None, '#N/A')
a.write_formula('F1', '="a"&"b"', None, 'ab')
a.write_datetime('A2', datetime.datetime(2024, 2, 29), date); a.write_number('B2', 0.5, red); a.write_number('C2', 3, days)
bold = wb.add_format({'bold': True})
a.write_rich_string('D2', 'rich ', bold, 'text', ' end')
a.merge_range('A3:C3', 'merged', None); a.set_column('A:A', 30)
b.write('A1', 'beta'); b.write('B5', 7)
b.add_table('D1:E3', {'columns': [{'header': 'K'}, {'header': 'V'}]})
b.insert_image('G2', os.path.join(out, 'dot.png'))
wb.define_name('Total', '=Alpha!$B$1')
wb.close()

wb = xlsxwriter.Workbook(os.path.join(out, 'xw_inline.xlsx'), {'constant_memory': True, 'date_1904': True})
s = wb.add_worksheet('Inline')
s.write_string(0, 0, ' spaced '); s.write_datetime(1, 0, datetime.datetime(2024, 2, 29), wb.add_format({'num_format': 'dd.mm.yyyy'}))
wb.close()

wb = xlsxwriter.Workbook(os.path.join(out, 'plain.xlsx'))
p = wb.add_worksheet('First'); q = wb.add_worksheet('Second sheet')
p.write('A1', 'one'); p.write('B1', 1.25); p.write_formula('C1', '=B1*4', None, 5)
p.merge_range('A2:B3', 'block'); q.write('A1', 'two'); q.write_formula('B1', "='First'!B1+1", None, 2.25)
wb.define_name('Global', '=First!$A$1'); wb.define_name('Second sheet!Local', "='Second sheet'!$A$1")
wb.set_custom_property('Checked', 'yes')
wb.close()
with zipfile.ZipFile(os.path.join(out, 'plain.xlsx'), 'a') as z:
    z.writestr('xl/printerSettings/printerSettings1.bin', bytes(range(256)) * 4)
    z.writestr('xl/media/unused.png', png())

import openpyxl
from openpyxl.worksheet.table import Table
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'
ws['A1'] = 'from openpyxl'; ws['B1'] = 42; ws['C1'] = False; ws['D1'] = '#N/A'; ws['E1'] = '=B1+1'
ws['A2'] = datetime.date(2024, 2, 29); ws.merge_cells('A4:B5'); ws.column_dimensions['A'].width = 25
ws2 = wb.create_sheet('Zweite'); ws2['A1'] = 'k'; ws2['B1'] = 'v'; ws2['A2'] = 'x'; ws2['B2'] = 1
ws2.add_table(Table(displayName='T1', ref='A1:B2'))
from openpyxl.workbook.defined_name import DefinedName
wb.defined_names.append(DefinedName('Answer', attr_text='Data!$B$1'))
wb.save(os.path.join(out, 'op.xlsx'))

# openpyxl's absolute targets for every kind of part a sheet names: a table, a comment
# (with its VML drawing), an external hyperlink, a picture and a chart.
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'
for row in [('k', 'v'), ('a', 1), ('b', 3)]: ws.append(row)
ws.add_table(Table(displayName='T1', ref='A1:B3'))
ws['D1'] = 'note'; ws['D1'].comment = Comment('checked', 'me')
ws['D2'] = 'link'; ws['D2'].hyperlink = 'https://example.com/a'
ws.add_image(Image(os.path.join(out, 'dot.png')), 'F2')
bar = BarChart(); bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
ws.add_chart(bar, 'F8')
wb.save(os.path.join(out, 'op_targets.xlsx'))

# The same with the sheet and its drawing in other folders, at other depths, and every
# target relative to the part that holds it.
moves = {'xl/worksheets/sheet1.xml': 'xl/sheets/data/sheet1.xml',
         'xl/worksheets/_rels/sheet1.xml.rels': 'xl/sheets/data/_rels/sheet1.xml.rels',
         'xl/drawings/drawing1.xml': 'xl/art/pictures/drawing1.xml',
         'xl/drawings/_rels/drawing1.xml.rels': 'xl/art/pictures/_rels/drawing1.xml.rels'}
def relative(text, prefix):
    return re.sub(r'Target="/xl/([^"]*)"', lambda m: 'Target="%s%s"' % (prefix, m.group(1)), text)
with zipfile.ZipFile(os.path.join(out, 'op_targets.xlsx')) as zin, \
        zipfile.ZipFile(os.path.join(out, 'op_moved.xlsx'), 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        text = zin.read(item.filename)
        name = moves.get(item.filename, item.filename)
        if name.endswith('.rels') or name == '[Content_Types].xml':
            text = text.decode()
            for old, new in moves.items(): text = text.replace('/' + old, '/' + new)
            if name == 'xl/_rels/workbook.xml.rels': text = relative(text, '')
            if name.startswith('xl/sheets/'): text = relative(text, '../../')
            if name.startswith('xl/art/'): text = relative(text, '../../')
            text = text.encode()
        zout.writestr(name, text)

# The same workbook with its sheet list in the opposite order of its relationship ids.
src = os.path.join(out, 'xw.xlsx'); dst = os.path.join(out, 'reordered.xlsx')
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == 'xl/workbook.xml':
            text = data.decode()
            sheets = re.findall(r'<sheet [^>]*/>', text)
            text = text.replace(''.join(sheets), ''.join(reversed(sheets)))
            data = text.encode()
        zout.writestr(item, data)

# A chart sheet between two worksheets; the second worksheet has a chart of its own, so
# its drawing (drawing1) comes before the chart sheet's (drawing2), and a name is scoped
# to it by its place in the whole sheet list.
from openpyxl.chart import BarChart, LineChart, Reference
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Values'
for row in [('k', 'v'), ('a', 1), ('b', 3), ('c', 2)]: ws.append(row)
cs = wb.create_chartsheet('Plot')
bar = BarChart(); bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True)
cs.add_chart(bar)
notes = wb.create_sheet('Notes'); notes['A1'] = 'after the chart'; notes['A2'] = 5
line = LineChart(); line.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True)
notes.add_chart(line, 'C3')
wb.defined_names.append(DefinedName('Local', localSheetId=2, attr_text='Notes!$A$2'))
wb.save(os.path.join(out, 'chartsheet.xlsx'))

# Absolute anchors: openpyxl's chart and picture anchors rewritten as absolute anchors
# (position and extent in EMU), and a shape with an absolute anchor of its own.
from openpyxl.drawing.image import Image
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Shapes'
for row in [('k', 'v'), ('a', 1), ('b', 3)]: ws.append(row)
ws.add_image(Image(os.path.join(out, 'dot.png')), 'B5')
bar = BarChart(); bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
ws.add_chart(bar, 'D2')
src = os.path.join(out, 'absolute_src.xlsx'); wb.save(src)
shape = ('<absoluteAnchor><pos x="0" y="1905000"/><ext cx="914400" cy="457200"/><sp macro="" textlink="">'
         '<nvSpPr><cNvPr id="9" name="Box"/><cNvSpPr/></nvSpPr><spPr>'
         '<a:prstGeom xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" prst="rect"/></spPr>'
         '</sp><clientData/></absoluteAnchor>')
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(os.path.join(out, 'absolute.xlsx'), 'w') as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == 'xl/drawings/drawing1.xml':
            text = re.sub(r'<oneCellAnchor><from><col>(\d+)</col><colOff>0</colOff><row>(\d+)</row><rowOff>0</rowOff></from>',
                          lambda m: '<absoluteAnchor><pos x="%d" y="%d"/>' % (int(m.group(1)) * 609600, int(m.group(2)) * 190500),
                          data.decode())
            data = text.replace('</oneCellAnchor>', '</absoluteAnchor>').replace('</wsDr>', shape + '</wsDr>').encode()
        zout.writestr(item, data)
os.remove(src)

# Charts in alternate content, as spreadsheet programs write objects that older readers
# cannot draw: the second chart's whole anchor wrapped (mc:Choice a shape for readers
# of chart extensions, mc:Fallback the chart), the third chart's frame wrapped inside
# its anchor; the first chart stays plain. The shape of the first choice links to a web
# page (an external relationship).
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'
for row in [('k', 'v'), ('a', 1), ('b', 3)]: ws.append(row)
for cell in ('D2', 'D20', 'D38'):
    bar = BarChart(); bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
    ws.add_chart(bar, cell)
src = os.path.join(out, 'wrapped_src.xlsx'); wb.save(src)
mc = 'http://schemas.openxmlformats.org/markup-compatibility/2006'
chartex = 'http://schemas.microsoft.com/office/drawing/2015/9/8/chartex'
box = ('<sp macro="" textlink=""><nvSpPr><cNvPr id="%d" name="Box"/><cNvSpPr/></nvSpPr><spPr>'
       '<a:prstGeom xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" prst="rect"/></spPr></sp>')
def choice(content):
    return ('<mc:AlternateContent xmlns:mc="%s"><mc:Choice xmlns:cx1="%s" Requires="cx1">%s</mc:Choice>'
            % (mc, chartex, content))
def wrap(text):
    anchors = re.findall(r'<oneCellAnchor>.*?</oneCellAnchor>', text)
    whole = choice('<oneCellAnchor><from><col>3</col><colOff>0</colOff><row>19</row><rowOff>0</rowOff></from>'
                   '<ext cx="5400000" cy="2700000"/>' + box % 20 + '<clientData/></oneCellAnchor>')
    whole = whole.replace('<cNvPr id="20" name="Box"/>', '<cNvPr id="20" name="Box"><a:hlinkClick xmlns:a='
                          '"http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.'
                          'openxmlformats.org/officeDocument/2006/relationships" r:id="rId9"/></cNvPr>')
    whole += '<mc:Fallback>' + anchors[1] + '</mc:Fallback></mc:AlternateContent>'
    frame = re.search(r'<graphicFrame>.*</graphicFrame>', anchors[2]).group(0)
    inner = choice(box % 30) + '<mc:Fallback>' + frame + '</mc:Fallback></mc:AlternateContent>'
    return text.replace(anchors[1], whole).replace(anchors[2], anchors[2].replace(frame, inner))
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(os.path.join(out, 'wrapped.xlsx'), 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == 'xl/drawings/drawing1.xml':
            data = wrap(data.decode()).encode()
        if item.filename == 'xl/drawings/_rels/drawing1.xml.rels':
            data = data.replace(b'</Relationships>', b'<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/'
                                b'officeDocument/2006/relationships/hyperlink" Target="https://example.com/box" '
                                b'TargetMode="External"/></Relationships>')
        zout.writestr(item, data)
os.remove(src)
