/*
 * Formats nothing itself: a cell keeps its text either inline or in one heap buffer, SetText
 * decides which by length, and Put writes that text and a blank, turning the stream's state into a
 * return code after each step.
 */
#include "cell.h"

#include <cstdlib>
#include <cstring>
#include <new>

CK_Cell::CK_Cell(const char* text, unsigned length, int kind) : m_kind(static_cast<uint16_t>(kind)) {
    SetText(text, length);
}

CK_Cell::~CK_Cell() {
    std::free(m_heap);
}

void CK_Cell::SetText(const char* text, unsigned length) {
    m_length = static_cast<uint16_t>(text != nullptr ? length : 0);
    if (m_length < kInlineSize) {
        m_text = m_inline;
    } else {
        // The 16-bit length makes 65536 the largest buffer ever asked for; a failed realloc leaves
        // the old one in m_heap.
        if (m_length + 1u > m_heapCapacity) {
            void* grown = std::realloc(m_heap, m_length + 1u);
            if (grown == nullptr) {
                throw std::bad_alloc();
            }
            m_heap = static_cast<char*>(grown);
            m_heapCapacity = m_length + 1u;
        }
        m_text = m_heap;
    }
    if (m_length != 0) {
        std::memcpy(m_text, text, m_length);
    }
    m_text[m_length] = '\0';
}

int CK_Cell::StreamCode(const std::ostream& out) {
    // fail() is also true for a bad stream, so bad() is asked first.
    if (out.bad()) {
        return 10;
    }
    return out.fail() ? 5 : 0;
}

int CK_Cell::WriteText(std::ostream& out, const char* text) {
    out << text;
    out.flush();
    return StreamCode(out);
}

int CK_Cell::Put(std::ostream& out) {
    const int code = WriteText(out, m_text);
    if (code != 0) {
        return code;
    }
    out << ' ';
    out.flush();
    return StreamCode(out);
}
