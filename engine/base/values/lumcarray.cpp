// LUMCArray members and the explicit instantiation of the five exported instances.
//
// Members that take a value by reference copy it before the array changes: the value may be an element
// of this very array, which growing would move away.
#include "lumcarray.h"

#include <charconv>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

// Fits the decimal or hexadecimal text of any 64-bit number.
constexpr int kNumberTextSize = 24;

void WriteDecimal(std::ostream& out, unsigned long long value) {
    char text[kNumberTextSize];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.write(text, result.ptr - text);
}

void WriteCount(std::ostream& out, int count) {
    char text[kNumberTextSize];
    const auto result = std::to_chars(text, text + sizeof text, count);
    out.write(text, result.ptr - text);
}

void WriteElement(std::ostream& out, unsigned short value) {
    WriteDecimal(out, value);
}
void WriteElement(std::ostream& out, unsigned int value) {
    WriteDecimal(out, value);
}
void WriteElement(std::ostream& out, unsigned long value) {
    WriteDecimal(out, value);
}
// The string's own form (NUL, bytes, NUL); put adds the NUL that every element gets.
void WriteElement(std::ostream& out, const LUMCString& value) {
    out << value;
}
// The platform's stream notation for pointers, written without depending on the stream's flags.
void WriteElement(std::ostream& out, void* value) {
    const auto bits = reinterpret_cast<std::uintptr_t>(value);
    if (bits == 0) {
        out.put('0');
        return;
    }
    char text[kNumberTextSize];
    const auto result = std::to_chars(text, text + sizeof text, bits, 16);
    out.write("0x", 2);
    out.write(text, result.ptr - text);
}

template <class T> void ReadElement(std::istream& in, T& value) {
    in >> value; // numbers in decimal; LUMCString by its own reading rule
}
// Hexadecimal with or without "0x": the stream's pointer input reads both.
void ReadElement(std::istream& in, void*& value) {
    in >> value;
}

// The NUL that follows the count and every element, read as formatted character input. Any other
// byte there is no array of this form: the stream fails, as it does for a bad number.
void ReadSeparator(std::istream& in) {
    char separator = 0;
    if (in >> separator && separator != '\0')
        in.setstate(std::ios::failbit);
}

} // namespace

template <class T, class ARG> LUMCArray<T, ARG>::LUMCArray() = default;

template <class T, class ARG> LUMCArray<T, ARG>::LUMCArray(const LUMCArray& other) : std::vector<T>(other) {}

template <class T, class ARG> LUMCArray<T, ARG>& LUMCArray<T, ARG>::operator=(const LUMCArray& other) {
    std::vector<T>::operator=(other);
    return *this;
}

template <class T, class ARG> LUMCArray<T, ARG>::~LUMCArray() = default;

template <class T, class ARG> int LUMCArray<T, ARG>::GetSize() const {
    return static_cast<int>(this->size());
}

template <class T, class ARG> int LUMCArray<T, ARG>::GetUpperBound() const {
    return GetSize() - 1;
}

template <class T, class ARG> int LUMCArray<T, ARG>::Add(ARG value) {
    this->push_back(value);
    return GetSize();
}

template <class T, class ARG> int LUMCArray<T, ARG>::Append(const LUMCArray& other) {
    const int before = GetSize();
    if (&other == this) {
        const std::vector<T> copy(other);
        this->insert(this->end(), copy.begin(), copy.end());
    } else {
        this->insert(this->end(), other.begin(), other.end());
    }
    return before;
}

template <class T, class ARG> void LUMCArray<T, ARG>::RemoveAt(int index, int count) {
    const auto first = static_cast<std::size_t>(static_cast<unsigned>(index));
    const auto n = static_cast<std::size_t>(static_cast<unsigned>(count));
    if (first > this->size() || n > this->size() - first) {
        throw std::out_of_range("LUMCArray::RemoveAt: range outside the array");
    }
    const auto begin = this->begin() + static_cast<std::ptrdiff_t>(first);
    this->erase(begin, begin + static_cast<std::ptrdiff_t>(n));
}

template <class T, class ARG> void LUMCArray<T, ARG>::InsertAt(int index, LUMCArray* other) {
    if (other == nullptr) {
        return;
    }
    const std::vector<T> copy(*other);
    const auto position = static_cast<std::size_t>(static_cast<unsigned>(index));
    if (position > this->size()) {
        this->resize(position);
    }
    this->insert(this->begin() + static_cast<std::ptrdiff_t>(position), copy.begin(), copy.end());
}

template <class T, class ARG> void LUMCArray<T, ARG>::InsertAt(int index, ARG value, int count) {
    const T copy(value);
    const auto position = static_cast<std::size_t>(static_cast<unsigned>(index));
    if (position > this->size()) {
        this->resize(position);
    }
    this->insert(this->begin() + static_cast<std::ptrdiff_t>(position),
                 static_cast<std::size_t>(static_cast<unsigned>(count)), copy);
}

template <class T, class ARG> T& LUMCArray<T, ARG>::GetAt(int index) {
    return (*this)[static_cast<std::size_t>(index)];
}

template <class T, class ARG> const T& LUMCArray<T, ARG>::GetAt(int index) const {
    return (*this)[static_cast<std::size_t>(index)];
}

template <class T, class ARG> void LUMCArray<T, ARG>::SetAt(int index, ARG value) {
    this->at(static_cast<std::size_t>(static_cast<unsigned>(index))) = value;
}

template <class T, class ARG> void LUMCArray<T, ARG>::SetAtGrow(int index, ARG value) {
    const auto position = static_cast<std::size_t>(static_cast<unsigned>(index));
    if (position < this->size()) {
        (*this)[position] = value;
        return;
    }
    T copy(value);
    this->resize(position);
    this->push_back(std::move(copy));
}

template <class T, class ARG> void LUMCArray<T, ARG>::SetSize(int count, int /*grow_by*/) {
    const auto wanted = static_cast<std::size_t>(static_cast<unsigned>(count));
    if (wanted > this->size()) {
        this->resize(wanted);
    } else if (wanted < this->size()) {
        this->resize(wanted);
        FreeExtra();
    }
}

template <class T, class ARG> void LUMCArray<T, ARG>::RemoveAll() {
    this->clear();
}

template <class T, class ARG> void LUMCArray<T, ARG>::FreeExtra() {
    // A copy built from the range has exactly the element count as capacity; the old storage goes with it.
    std::vector<T> exact(this->begin(), this->end());
    this->swap(exact);
}

template <class T, class ARG> void LUMCArray<T, ARG>::put(std::ostream& out) const {
    WriteCount(out, GetSize());
    out.put('\0');
    for (const T& element : *this) {
        WriteElement(out, element);
        out.put('\0');
    }
}

template <class T, class ARG> void LUMCArray<T, ARG>::get(std::istream& in) {
    int count = 0;
    in >> count;
    if (in && count < 0) { // a count of no array: damage, not an empty one
        in.setstate(std::ios::failbit);
        return;
    }
    ReadSeparator(in);
    // No reservation from the count: it is outside input. The loop ends with the stream.
    for (int i = 0; i < count && in; ++i) {
        T element{};
        ReadElement(in, element);
        if (in.fail()) {
            break;
        }
        this->push_back(std::move(element));
        ReadSeparator(in);
    }
}

template class LUMCArray<unsigned short, unsigned short>;
template class LUMCArray<unsigned int, unsigned int>;
template class LUMCArray<unsigned long, unsigned long>;
template class LUMCArray<LUMCString, LUMCString const&>;
template class LUMCArray<void*, void*>;
