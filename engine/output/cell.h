// CK_Cell: one value of a text writer's sheet, formatted and put on the writer's stream.
//
// A cell holds (text, length, kind). Texts shorter than 257 bytes live in the cell itself, longer ones
// in a heap buffer that grows to length + 1 whenever a longer text comes; exactly length bytes are
// copied and a NUL is added, so a text may hold any byte but NUL. A null text is empty.
//
// Stream codes: 10 the stream is bad, 5 it failed, 0 otherwise (end of file alone is good).
#pragma once

#include <cstdint>
#include <ostream>

class CK_Cell {
public:
    static constexpr unsigned kInlineSize = 257;

    CK_Cell(const char* text, unsigned length, int kind);
    CK_Cell(const CK_Cell&) = delete;
    CK_Cell& operator=(const CK_Cell&) = delete;

    // Puts the NUL-terminated `text` on the stream and flushes it.
    virtual int WriteText(std::ostream& out, const char* text);
    virtual ~CK_Cell();
    // The cell's text and one blank.
    virtual int Put(std::ostream& out);
    virtual int Length() const { return m_length; }

    // Takes a new text (the length is cut to 16 bits), reusing the heap buffer when it is large enough.
    void SetText(const char* text, unsigned length);
    const char* Text() const { return m_text; }
    int Kind() const { return m_kind; }
    bool OnHeap() const { return m_text == m_heap && m_heap != nullptr; }
    uint32_t HeapCapacity() const { return m_heapCapacity; }

    static int StreamCode(const std::ostream& out);

protected:
    char m_inline[kInlineSize] = {};
    char* m_heap = nullptr;
    uint32_t m_heapCapacity = 0;
    char* m_text = m_inline;
    uint16_t m_length = 0;
    uint16_t m_kind = 0;
};
