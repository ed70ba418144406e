#!/usr/bin/python3
"""Workbooks written and read by an independent writer (openpyxl), for the
spreadsheet tests and the import benchmark.

  workbooks.py make DIR        writes the test workbooks into DIR
  workbooks.py big FILE ROWS   writes a three-column workbook of ROWS rows
  workbooks.py people FILE ROWS  the same with the columns 手机 and 照片 too
  workbooks.py dump FILE       prints every sheet of FILE as JSON: cells as
                               text (None for an empty cell), column widths
"""
import datetime
import json
import re
import sys
import zipfile

import openpyxl


def rewrite_part(path, part, change):
    """Rewrites one part of a workbook's zip with change(text) -> text."""
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename == part:
                data = change(data.decode("utf-8")).encode("utf-8")
            z.writestr(info, data)


def make(folder):
    # Several sheets; the staff list on the first, another list on the second.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "员工"
    ws.append(["工号", "姓名", "部门"])
    ws.append(["A001", "张三", "销售部"])
    ws.append(["007", "李四", "财务部"])          # leading zeros, stored as text
    ws.append([100000, "王五", None])              # a number, an empty cell
    ws.append([None, None, None])                  # an empty row
    ws.append([1.5, "  赵六 ", "人事部"])            # blanks around a name
    ws.append([None, "钱七", "销售部"])
    second = wb.create_sheet("嘉宾")
    second.append(["嘉宾甲"])
    second.append(["嘉宾乙"])
    wb.create_sheet("空白")
    wb.save(f"{folder}/staff.xlsx")

    # Numbers as the cells show them, dates and truth values.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "数字"
    for value in [100000, 1.5, 0.1 + 0.2, 1e20, 1e-7, -5, 1234567890123, 12345678901234567890, 0]:
        ws.append([value])
    ws.append([datetime.datetime(2024, 1, 1)])
    ws.append([True])
    ws.append([False])
    wb.save(f"{folder}/numbers.xlsx")

    # Inline strings, rich-text runs, a phonetic guide, an escaped line
    # break, cells without references and a sheet without a dimension: parts
    # openpyxl does not write itself, patched into its workbook.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    ws.append(["placeholder"])
    wb.save(f"{folder}/parts.xlsx")
    shared = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
              '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">'
              '<si><r><rPr><b/></rPr><t>张</t></r><r><t xml:space="preserve">三 </t></r><r><t>丰</t></r></si>'
              '<si><t>山田</t><rPh sb="0" eb="2"><t>ヤマダ</t></rPh><phoneticPr fontId="1"/></si>'
              '<si><t>甲_x000D_乙</t></si>'
              '</sst>')
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<sheetData>'
             '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>内联</t></is></c></row>'
             '<row r="3"><c t="s"><v>1</v></c><c t="inlineStr"><is><r><t>富</t></r><r><t>文本</t></r></is></c></row>'
             '<row><c r="B4" t="s"><v>2</v></c><c r="D4" t="str"><f>1+1</f><v>2</v></c></row>'
             '</sheetData></worksheet>')
    with zipfile.ZipFile(f"{folder}/parts.xlsx") as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(f"{folder}/parts.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename == "xl/worksheets/sheet1.xml":
                data = sheet.encode("utf-8")
            z.writestr(info, data)
        z.writestr("xl/sharedStrings.xml", shared.encode("utf-8"))
    rewrite_part(f"{folder}/parts.xlsx", "xl/_rels/workbook.xml.rels",
                 lambda t: t.replace("</Relationships>",
                                     '<Relationship Id="rIdS" Target="sharedStrings.xml" '
                                     'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/>'
                                     "</Relationships>"))

    # A workbook whose only sheet is empty.
    wb = openpyxl.Workbook()
    wb.save(f"{folder}/empty.xlsx")

    # A zip that holds no workbook.
    with zipfile.ZipFile(f"{folder}/nobook.xlsx", "w") as z:
        z.writestr("readme.txt", "not a workbook")

    # A workbook cut short, and one whose sheet part has damaged bytes.
    with open(f"{folder}/staff.xlsx", "rb") as f:
        data = f.read()
    with open(f"{folder}/cut.xlsx", "wb") as f:
        f.write(data[: len(data) // 2])
    with zipfile.ZipFile(f"{folder}/staff.xlsx") as z:
        info = z.getinfo("xl/worksheets/sheet1.xml")
    damaged = bytearray(data)
    start = info.header_offset + 30 + len(info.filename) + len(info.extra)
    for i in range(start + 10, start + 40):
        damaged[i] ^= 0x5A
    with open(f"{folder}/damaged.xlsx", "wb") as f:
        f.write(bytes(damaged))


def big(path, rows):
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("名单")
    ws.append(["工号", "姓名", "部门"])
    departments = ["销售部", "财务部", "人事部", "研发部", "行政部"]
    for i in range(1, rows + 1):
        ws.append([f"E{i:06d}", f"员工{i}", departments[i % len(departments)]])
    wb.save(path)


def people(path, rows):
    """The staff list of big() with the phone and photo columns too."""
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("名单")
    ws.append(["工号", "姓名", "部门", "手机", "照片"])
    departments = ["销售部", "财务部", "人事部", "研发部", "行政部"]
    for i in range(1, rows + 1):
        ws.append([f"E{i:06d}", f"员工{i}", departments[i % len(departments)], f"138{i:08d}", f"E{i:06d}.jpg"])
    wb.save(path)


def dump(path):
    wb = openpyxl.load_workbook(path)
    out = {"sheets": []}
    for ws in wb.worksheets:
        rows = [[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]
        types = [[c.data_type for c in row] for row in ws.iter_rows()]
        widths = {k: v.width for k, v in ws.column_dimensions.items()}
        out["sheets"].append({"title": ws.title, "rows": rows, "types": types, "widths": widths})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "big":
        big(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "people":
        people(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit("unknown command")
