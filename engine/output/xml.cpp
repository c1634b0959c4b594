#include "xml.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "code_page.h"
#include "lum_f.h"
#include "session/apitrace.h"
#include "writers.h"

namespace {

constexpr unsigned kOpenBookFunction = 20027;
constexpr const char* kValueSeparator = "\\;";

const char* QueryTypeWord(int queryType) {
    switch (queryType) {
    case 0:
        return "aggregate";
    case 1:
        return "detailed_data";
    case 2:
        return "details";
    default:
        return ""; // the attribute stays well-formed, with an empty value
    }
}

} // namespace

std::string EscapeXmlText(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!utf8 && qv::platform::IsDBCSLeadByteEx(qv::platform::kCodePageShiftJis, static_cast<unsigned char>(c))) {
            out += c;
            if (i + 1 < text.size()) {
                out += text[++i];
            }
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

CK_Xml::~CK_Xml() {
    if (m_file >= 0) {
        lum_close(m_file);
    }
}

void CK_Xml::Put(std::string_view bytes) {
    if (m_file < 0 || bytes.empty()) {
        return;
    }
    if (lum_write(m_file, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size())) {
        m_writeFailed = true;
    }
}

void CK_Xml::Indent() {
    for (int i = 0; i < m_level; ++i) {
        Put("  ");
    }
}

std::string CK_Xml::Escaped(const LUMCString& text) const {
    const std::string escaped = EscapeXmlText(std::string_view(text, static_cast<size_t>(text.GetLength())), IsUtf8());
    return escaped.empty() ? " " : escaped;
}

void CK_Xml::NameLine(const std::string& name) {
    Line("<Name>");
    Put(name);
    Put("</Name>\n");
}

int CK_Xml::OpenBook(int* ret, const char* path, int, TextList*) {
    m_file = lum_open(path != nullptr ? path : "", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (m_file < 0) {
        const int error = errno;
        *ret = 2;
        KestApiTrace(nullptr, this, 0, kOpenBookFunction, "CK_Xml::OpenBook",
                     "CK_Xml::OpenBook line=67 fault.rc=%d,error_code=%s", *ret, std::strerror(error));
        return 0;
    }
    m_writeFailed = false;
    *ret = 0;
    return 1;
}

int CK_Xml::OpenSheet(int* ret, WidthList* widths, long count, TextList& titles) {
    m_widths.RemoveAll();
    if (widths != nullptr) {
        m_widths.Append(*widths);
    }
    m_queryType = static_cast<int32_t>(count);
    Put(IsUtf8() ? "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n" : "<?xml version=\"1.1\" encoding=\"Shift_JIS\"?>\n");
    Put("<ResultTable querytype=\"");
    Put(QueryTypeWord(m_queryType));
    Put("\" ");
    Put("KestAPIXMLVersion=\"1.1\">\n");
    Put("<Header>\n");
    m_level = 1;
    for (int i = 0; i < titles.GetSize(); ++i) {
        Line("<Title>");
        Put(Escaped(titles.GetAt(i)));
        Put("</Title>\n");
    }
    Put("</Header>\n");
    *ret = 0;
    return 1;
}

int CK_Xml::OpenSheet(int*, long, int, WidthList*, int, TextList*) {
    return 0;
}

int CK_Xml::WriteSheet(int* ret, long, int, const void*, unsigned, int, unsigned char, unsigned) {
    *ret = 0;
    return 1;
}

void CK_Xml::CloseGroups(int depth, bool rowSide) {
    for (int i = 0; i < depth - 1; ++i) {
        --m_level;
        Line("</Elements>\n");
        --m_level;
        Line(rowSide ? "</Rows>\n" : "</Columns>\n");
        if (m_level < 2) {
            ++m_level;
            break;
        }
        --m_level;
        Line("</Element>\n");
    }
}

int CK_Xml::WriteHeadCell(int* ret, LUMCString text, int column, int mode, int justify, int hasData, int close,
                          int firstHeader, int complete, int openData, int depth) {
    const std::string escaped = EscapeXmlText(std::string_view(text, static_cast<size_t>(text.GetLength())), IsUtf8());
    const std::string name = escaped.empty() ? " " : escaped;
    switch (mode) {
    case 1:
        Line("<Columns>\n");
        ++m_level;
        NameLine(name);
        Line("<Elements>\n");
        break;
    case 2:
    case 4:
        ++m_level;
        Line(mode == 2 ? "<Element>\n" : "<Element type=\"function\">\n");
        ++m_level;
        NameLine(name);
        if (hasData == 0) {
            break;
        }
        if (openData != 0) {
            Line("<Data>");
            break;
        }
        --m_level;
        Line("</Element>\n");
        if (close != 0) {
            CloseGroups(depth, false);
        }
        --m_level;
        break;
    case 3:
        if (complete == 0) {
            Put(escaped);
            Put(kValueSeparator);
            break;
        }
        Put(escaped);
        Put("</Data>\n");
        if (close != 0) {
            --m_level;
            Line("</Element>\n");
            CloseGroups(depth, false);
            --m_level;
        } else {
            Line("<Data>");
        }
        break;
    case 5: {
        if (firstHeader != 0) {
            m_level = 1;
            Line("<DataHeaders>\n");
            m_level = 2;
            Line("<Elements>\n");
            m_level = 3;
        }
        // One closing quote after the justification (a quote of its own after "left" would make
        // the tag unreadable to every parser).
        Line("<Element justify=\"");
        Put(justify == 1 ? "left" : justify == 2 ? "right" : "");
        const int width = column >= 0 && column < m_widths.GetSize() ? m_widths.GetAt(column) : 0;
        Put("\" width=\"" + std::to_string(width) + "\">\n");
        ++m_level;
        NameLine(name);
        --m_level;
        Line("</Element>\n");
        if (close != 0) {
            --m_level;
            Line("</Elements>\n");
            --m_level;
            Line("</DataHeaders>\n");
        }
        break;
    }
    default:
        break;
    }
    *ret = 0;
    return 1;
}

int CK_Xml::WriteSideCell(int* ret, LUMCString text, int mode, int, int hasData, int close, int complete, int depth) {
    const std::string escaped = EscapeXmlText(std::string_view(text, static_cast<size_t>(text.GetLength())), IsUtf8());
    const std::string name = escaped.empty() ? " " : escaped;
    switch (mode) {
    case 1:
        Line("<Rows>\n");
        ++m_level;
        NameLine(name);
        Line("<Elements>\n");
        break;
    case 2:
    case 4:
        ++m_level;
        Line(mode == 2 ? "<Element>\n" : "<Element type=\"function\">\n");
        ++m_level;
        NameLine(name);
        if (hasData != 0) {
            Line("<Data>");
        }
        break;
    case 3:
        if (complete == 0) {
            Put(escaped);
            Put(kValueSeparator);
            break;
        }
        Put(escaped.empty() ? kValueSeparator : escaped);
        Put("</Data>\n");
        if (m_queryType == 2 && close == 0) {
            Line("<Data>");
            break;
        }
        --m_level;
        Line("</Element>\n");
        if (close != 0) {
            CloseGroups(depth, true);
        }
        --m_level;
        break;
    default:
        break;
    }
    *ret = 0;
    return 1;
}

int CK_Xml::CloseSheet(int* ret, long, int, TextList* footing) {
    Put("<Footer>\n");
    m_level = 1;
    if (footing != nullptr) {
        for (int i = 0; i < footing->GetSize(); ++i) {
            Line("<Title>");
            Put(Escaped(footing->GetAt(i)));
            Put("</Title>\n");
        }
    }
    Put("</Footer>\n");
    Put("</ResultTable>\n");
    *ret = 0;
    return 1;
}

int CK_Xml::CloseBook(int* ret) {
    const int closed = m_file >= 0 ? lum_close(m_file) : 0;
    m_file = -1;
    if (closed == LUM_F_ERROR || closed == LUM_F_SHORT_WRITE || m_writeFailed) {
        *ret = closed != 0 ? -closed : 1;
        return 0;
    }
    *ret = 0;
    return 1;
}

int CK_Xml::GetStatus(int*) {
    return 0;
}

CK_OutputBase* NewXmlWriter() {
    return new CK_Xml;
}
