#!/usr/bin/env python3
"""Writes report.html, an HTML summary report laid out as the summary-report output command writes
it: the analysis engine's HTML page (Shift_JIS, style 1, written in text mode, so its lines end in
CR LF) with its title line replaced by the final path, the heading block after the "<BODY " line
(lines ending in LF, the approval box with the person placeholder, the numbered summary with the
comment placeholder) and the closing line after "</HTML>". Every text is CP932. Run by hand in this
folder; the output is committed. The comment command's end-to-end tests run on it.

It also writes engine_page.html, the engine's page alone as the output command finds it in its
temporary; the output command's tests turn it into report.html.
"""

HTML_PATH = "/var/opt/qvezr/var/user/report/logon_20261216.html"
REPORT = "点検レポート"
USER_NAME = "担当者"
RESULT = "点検結果を以下に報告いたします。"
REPORT_TITLE = "ログオン集計"
REQUEST_TIME = "2026/12/01 09:30:00"
EXECUTION_TIME = "2026/12/16 08:00:05"
PERIOD_FROM, PERIOD_TO = "2026/11/01", "2026/11/30"

# The engine's page: header, one sheet with one title line and a table of a heading row and three
# rows (a blank inside a cell is "&nbsp;", an empty number cell holds the ideographic space).
engine_head = ("<HTML>\n<HEAD>\n<meta http-equiv=Content-Type content=\"text/html; charset=shift_jis\">\n"
               "<TITLE>" + HTML_PATH + ".tmp</TITLE>\n</HEAD>\n<BODY BGCOLOR=WHITE>\n")
rows = [("利用者", "回数"), ("山田&nbsp;太郎", "12"), ("佐藤&nbsp;花子", "3"), ("admin", "\u3000")]
engine_body = "<P>\n" + REPORT_TITLE + "<BR>" + "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=6 BGCOLOR=WHITE>\n"
for i, (who, count) in enumerate(rows):
    if i == 0:
        engine_body += ("<TR><TH NOWRAP VALIGN=TOP ROWSPAN=1 COLSPAN=1>" + who + "</TH>\n"
                        "<TH NOWRAP VALIGN=TOP ROWSPAN=1 COLSPAN=1>" + count + "</TH>\n</TR>\n")
    else:
        engine_body += "<TR><TD NOWRAP>" + who + "</TD>\n<TD NOWRAP><P ALIGN=right>" + count + "</TD>\n</TR>\n"
engine_body += "</TABLE>" + "\n</BODY>" + "\n</HTML>"


def text_mode(text):
    return text.replace("\n", "\r\n")


heading = [
    "<H1 align=center>" + REPORT + "</H1>",
    "<DIV align=right>",
    "<TABLE cellSpacing=0 cellPadding=1 border=1 width=175>",
    "<TR>",
    "<TD width=80><P align=center>承認</P></TD>",
    "<TD width=80><P align=center>" + USER_NAME + "</P></TD>",
    "</TR>",
    "<TR height=80>",
    "<TD><P align=center>&nbsp;</P></TD>",
    "<TD><P align=center style=word-break:break-all>" + "<担当者名>" + "</P></TD>",
    "</TR>",
    "</TABLE><BR>",
    "</DIV>",
    "<div align=\"left\" style=\"margin: 40px\">" + RESULT + "</div><BR>",
    "<div align=\"center\">" + "記" + "</div><BR>",
    "<ol type=\"1\">" + "<li>" + "集計情報" + "</li>",
    "<div align=\"left\">" + "集計内容 ： " + REPORT_TITLE + "(" + REQUEST_TIME + "版)" + "</div>",
    "<div align=\"left\">" + "実行日時 ： " + EXECUTION_TIME + "</div>",
    "<div align=\"left\">" + "集計期間 ： " + PERIOD_FROM + "～" + PERIOD_TO + "</div><BR>",
    "<li>" + "点検結果" + "</li>",
    "<div align=\"left\">" + "<nobr>" + "<点検コメント>" + "</nobr>" + "</div><BR>",
    "<li>" + "集計結果" + "</li>" + "</ol>",
]

out = ""
for line in text_mode(engine_head).splitlines(keepends=True):
    if line.startswith("<TITLE>"):
        out += "<TITLE>" + HTML_PATH + "</TITLE>\n"
    elif line.startswith("<BODY "):
        out += line + "".join(h + "\n" for h in heading)
    else:
        out += line
out += text_mode(engine_body)
out += "<div align=\"right\" style=\"margin: 40px\">" + "以上" + "</div><BR>" + "\n"

with open("report.html", "wb") as f:
    f.write(out.encode("cp932"))
with open("engine_page.html", "wb") as f:
    f.write((text_mode(engine_head) + text_mode(engine_body)).encode("cp932"))
