// The lines of a document object record, written and read by the rules of record_io.h.
#include "objects/record_io.h"

#include <cctype>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "session/exception.h"

namespace lumo {

void ThrowRecordError(int code) {
    throw CZovEdizException("", false, code);
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

// The serial form ends a text at its first NUL: a text holding one cannot be written whole and the
// document would not read back, so the stream fails instead, which ends the save with its error.
bool WrittenWhole(std::ostream& out, const LUMCString& text) {
    if (text.bytes().find('\0') == std::string::npos)
        return true;
    out.setstate(std::ios::failbit);
    return false;
}

} // namespace

void RecordWriter::End() {
    out_.put('\n');
}

void RecordWriter::Short(std::int16_t value) {
    out_ << value;
    End();
}
void RecordWriter::Word(std::uint16_t value) {
    out_ << value;
    End();
}
void RecordWriter::Int(std::int32_t value) {
    out_ << value;
    End();
}
void RecordWriter::UInt(std::uint32_t value) {
    out_ << value;
    End();
}
void RecordWriter::Long(std::int32_t value) {
    out_ << value;
    End();
}
void RecordWriter::ULong(std::uint32_t value) {
    out_ << value;
    End();
}
void RecordWriter::Text(const LUMCString& value) {
    if (!WrittenWhole(out_, value))
        return;
    out_ << value;
    End();
}
void RecordWriter::Time(const LUMCTime& value) {
    out_ << value;
    End();
}
void RecordWriter::Array(const LUMCArray<unsigned short, unsigned short>& value) {
    value.put(out_);
    End();
}
void RecordWriter::Array(const LUMCArray<unsigned int, unsigned int>& value) {
    value.put(out_);
    End();
}
void RecordWriter::Array(const LUMCArray<unsigned long, unsigned long>& value) {
    LUMCArray<unsigned long, unsigned long> narrowed(value);
    for (unsigned long& element : narrowed)
        element = static_cast<std::uint32_t>(element);
    narrowed.put(out_);
    End();
}
void RecordWriter::Array(const LUMCArray<LUMCString, const LUMCString&>& value) {
    for (const LUMCString& text : value)
        if (!WrittenWhole(out_, text))
            return;
    value.put(out_);
    End();
}

void RecordWriter::FixedPart(const char* tag) {
    VersionedPart(tag, kFixedVersion);
}

void RecordWriter::VersionedPart(const char* tag, std::uint16_t version) {
    Text(LUMCString(tag));
    Word(version);
}

std::uint16_t RecordWriter::CatalogPart(const char* tag, std::uint16_t* saveCatalogVersion) {
    std::uint16_t version = *saveCatalogVersion;
    if (version == kCatalogVersionNotSet) {
        version = kCatalogVersionHighest;
        *saveCatalogVersion = version;
    } else if (version == kCatalogVersionSkipped) {
        version = kCatalogVersionSkipped + 1;
    } else if (version < kCatalogVersionLowest) {
        ThrowRecordError(kCodeCatalogTooOld);
    }
    Text(LUMCString(tag));
    Int(version);
    return version;
}

// ---- Reading ------------------------------------------------------------------------------------

void RecordReader::Check() {
    if (in_.fail())
        ThrowRecordError(kCodeBadRecord);
}

// Extracted through the widest number of the same signedness, so that a value outside the field's
// width is seen rather than cut. Every number is written with its line end, so one that runs into
// anything else, or into the end of the stream, was damaged or cut.
template <class Number> Number RecordReader::ReadNumber() {
    using Wide = std::conditional_t<std::is_signed_v<Number>, long long, unsigned long long>;
    Wide wide{};
    in_ >> wide;
    Check();
    if (in_.eof() || std::isspace(in_.peek()) == 0)
        ThrowRecordError(kCodeBadRecord);
    if constexpr (std::is_signed_v<Number>) {
        if (wide < std::numeric_limits<Number>::min())
            ThrowRecordError(kCodeBadRecord);
    }
    if (wide > std::numeric_limits<Number>::max())
        ThrowRecordError(kCodeBadRecord);
    return static_cast<Number>(wide);
}

std::int16_t RecordReader::Short() {
    return ReadNumber<std::int16_t>();
}
std::uint16_t RecordReader::Word() {
    return ReadNumber<std::uint16_t>();
}
std::int32_t RecordReader::Int() {
    return ReadNumber<std::int32_t>();
}
std::uint32_t RecordReader::UInt() {
    return ReadNumber<std::uint32_t>();
}
std::int32_t RecordReader::Long() {
    return ReadNumber<std::int32_t>();
}
std::uint32_t RecordReader::ULong() {
    return ReadNumber<std::uint32_t>();
}

// A text whose closing NUL is missing ends the stream: the text was cut.
LUMCString RecordReader::Text() {
    LUMCString value;
    in_ >> value;
    if (in_.fail() || in_.eof())
        ThrowRecordError(kCodeBadRecord);
    return value;
}

// The NUL behind the seconds is the byte consumed; a time that runs into the end was cut.
void RecordReader::Time(LUMCTime* into) {
    LUMCTime value;
    in_ >> value;
    if (in_.fail() || in_.eof())
        ThrowRecordError(kCodeBadRecord);
    *into = value;
}

void RecordReader::Array(LUMCArray<unsigned short, unsigned short>* into) {
    into->get(in_);
    Check();
}
void RecordReader::Array(LUMCArray<unsigned int, unsigned int>* into) {
    into->get(in_);
    Check();
}
void RecordReader::Array(LUMCArray<unsigned long, unsigned long>* into) {
    const std::size_t before = into->size();
    into->get(in_);
    Check();
    for (std::size_t i = before; i < into->size(); ++i)
        if ((*into)[i] > std::numeric_limits<std::uint32_t>::max())
            ThrowRecordError(kCodeBadRecord);
}
void RecordReader::Array(LUMCArray<LUMCString, const LUMCString&>* into) {
    into->get(in_);
    Check();
}

std::uint16_t RecordReader::Part(const char* tag, std::uint16_t highest) {
    if (Text().bytes() != std::string_view(tag))
        ThrowRecordError(kCodeBadRecord);
    const std::uint16_t version = Word();
    if (version > highest)
        ThrowRecordError(kCodeBadRecord);
    return version;
}

std::streamoff RemainingBytes(std::istream& in) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1))
        return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    if (end == std::streampos(-1) || !in)
        return -1;
    return end - here;
}

} // namespace lumo
