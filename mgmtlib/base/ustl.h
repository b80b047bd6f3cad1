// The access library's own containers: byte blocks, a vector over one block,
// pairs and strings. Storage comes from the heap functions, so blocks handed
// across the library boundary are freed with ufree; allocation failures
// throw std::bad_alloc.
//
// Ownership is observable: a block or string with capacity 0 owns nothing.
// It is then empty or a view of foreign memory (a "link"), which is copied
// into owned storage by the first change. In particular
//     ustl::better_string<char> s("literal");      // links, no copy
//     ustl::better_string<char> t(charBuffer);     // char*: copies
// so a linked const text must outlive the string until it is changed.
//
// vector<T> moves its elements with realloc/memmove: T must not point into
// itself (the strings, pairs of them and plain data are fine).
#pragma once

#include "heaputil.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <strings.h>
#include <type_traits>
#include <utility>
#include <wchar.h>

namespace ustl {

// Result of every failed search.
constexpr uint32_t npos = 0x7FFFFFFF;

// Smallest power of two above the value; 0xFFFFFFFF from 2^31 up.
uint32_t NextPow2(uint32_t value);

// Rotates the bytes of [first, last) so that the byte at middle comes first.
void rotate_fast(void* first, void* middle, void* last);

template <typename T>
void reverse(T* first, T* last)
{
    while (first != last && first != --last) {
        T held = *first;
        *first++ = *last;
        *last = held;
    }
}

// View of memory: data pointer and size in bytes.
class cmemlink
{
public:
    typedef uint64_t size_type;

    cmemlink() = default;
    cmemlink(const void* data, size_type size) { link(data, size); }

    // A null pointer with a size above 0 throws std::bad_alloc.
    void link(const void* data, size_type size);
    void unlink()
    {
        m_data = nullptr;
        m_size = 0;
    }

    const void* cdata() const { return m_data; }
    const char* begin() const { return m_data; }
    const char* end() const { return m_data + m_size; }
    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }

protected:
    char* m_data = nullptr;
    size_type m_size = 0;
};

// The same view over writable memory.
class memlink : public cmemlink
{
public:
    memlink() = default;
    memlink(void* data, size_type size) : cmemlink(data, size) {}

    void* data() { return m_data; }
    char* begin() { return m_data; }
    char* end() { return m_data + m_size; }
    using cmemlink::begin;
    using cmemlink::end;
};

// Growable byte block. Owned storage is exactly capacity bytes; capacity 0
// means the block owns nothing and never frees its data.
class memblock : public memlink
{
public:
    memblock() = default;
    explicit memblock(size_type size) { resize(size, true); }
    memblock(const void* data, size_type size) { assign(data, size); }
    memblock(const memblock& other) : memlink() { assign(other.cdata(), other.size()); }
    memblock(const cmemlink& other) { assign(other.cdata(), other.size()); }
    memblock(const memlink& other) { assign(other.cdata(), other.size()); }
    memblock(memblock&& other) noexcept { swap(other); }
    ~memblock() { deallocate(); }

    memblock& operator=(const memblock& other);
    memblock& operator=(memblock&& other) noexcept;

    void assign(const void* data, size_type size);
    void reserve(size_type size, bool exact = false);
    void resize(size_type size, bool exact = true);
    void shrink_to_fit();
    void copy_link();
    // Takes ownership of a heap block of that many bytes.
    void manage(void* block, size_type size);
    // Makes the block a view of foreign memory, freeing what it owned.
    void link(const void* data, size_type size);
    // Opens a gap of count bytes at the position; returns the (possibly
    // moved) position.
    char* insert(char* position, size_type count);
    char* erase(char* position, size_type count);
    void deallocate() noexcept;
    // Hands the owned storage to the caller, who frees it with ufree; null
    // when the block owned nothing. The block is empty afterwards.
    char* release() noexcept;
    void swap(memblock& other) noexcept;

    size_type capacity() const { return m_capacity; }

private:
    size_type m_capacity = 0;
};

template <typename A, typename B>
struct pair
{
    A first;
    B second;

    pair() : first(), second() {}
    pair(const A& a, const B& b) : first(a), second(b) {}
    bool operator==(const pair& other) const { return first == other.first && second == other.second; }
};

template <typename A, typename B>
pair<A, B> make_pair(const A& a, const B& b)
{
    return pair<A, B>(a, b);
}

// Elements back to back in one byte block; the block's size counts bytes.
template <typename T>
class vector
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef uint64_t size_type;

    vector() = default;
    explicit vector(size_type count) { resize(count); }
    vector(size_type count, const T& value)
    {
        reserve(count, true);
        while (count-- > 0)
            push_back(value);
    }
    vector(const T* first, const T* last) { assign(first, last); }
    vector(const vector& other) { assign(other.begin(), other.end()); }
    vector(vector&& other) noexcept : m_data(std::move(other.m_data)) {}
    ~vector() { destroy(begin(), end()); }

    vector& operator=(const vector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    vector& operator=(vector&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_data.swap(other.m_data);
        }
        return *this;
    }

    size_type size() const { return m_data.size() / sizeof(T); }
    size_type capacity() const { return m_data.capacity() / sizeof(T); }
    bool empty() const { return m_data.size() == 0; }

    T* data() { return reinterpret_cast<T*>(m_data.begin()); }
    const T* data() const { return reinterpret_cast<const T*>(m_data.begin()); }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    T& operator[](size_type index) { return data()[index]; }
    const T& operator[](size_type index) const { return data()[index]; }
    T& front() { return *begin(); }
    const T& front() const { return *begin(); }
    T& back() { return end()[-1]; }
    const T& back() const { return end()[-1]; }

    void reserve(size_type count, bool exact = false) { m_data.reserve(count * sizeof(T), exact); }

    // New elements are value-initialised (bytes are 0).
    void resize(size_type count, bool exact = true)
    {
        size_type old = size();
        if (count < old) {
            destroy(begin() + count, end());
            m_data.resize(count * sizeof(T));
            return;
        }
        if (count > capacity())
            reserve(count, exact);
        if constexpr (std::is_trivially_default_constructible<T>::value) {
            // Value-initialised trivial elements are all-zero bytes: one fill.
            if (count > old)
                std::memset(static_cast<void*>(data() + old), 0, (count - old) * sizeof(T));
        } else {
            for (T* slot = data() + old; slot != data() + count; ++slot)
                new (slot) T();
        }
        m_data.resize(count * sizeof(T));
    }

    void push_back(const T& value)
    {
        if (size() < capacity()) {
            new (end()) T(value);
            grow_size(1);
            return;
        }
        T copy(value); // the value may live in the storage about to move
        push_back(std::move(copy));
    }

    void push_back(T&& value)
    {
        reserve(size() + 1);
        new (end()) T(std::move(value));
        grow_size(1);
    }

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        reserve(size() + 1);
        T* slot = new (end()) T(std::forward<Args>(args)...);
        grow_size(1);
        return *slot;
    }

    void pop_back()
    {
        end()[-1].~T();
        m_data.resize(m_data.size() - sizeof(T));
    }

    iterator insert(iterator position, const T& value)
    {
        T copy(value);
        char* gap = m_data.insert(reinterpret_cast<char*>(position), sizeof(T));
        return new (gap) T(std::move(copy));
    }

    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        destroy(first, last);
        char* at = reinterpret_cast<char*>(first);
        return reinterpret_cast<T*>(m_data.erase(at, reinterpret_cast<char*>(last) - at));
    }

    void clear()
    {
        destroy(begin(), end());
        m_data.resize(0);
    }

    void assign(const T* first, const T* last)
    {
        clear();
        reserve(last - first, true);
        for (; first != last; ++first)
            push_back(*first);
    }

    void swap(vector& other) noexcept { m_data.swap(other.m_data); }

    // Hands the storage on whole (to a text that takes it over); the vector
    // is empty afterwards.
    memblock release_storage()
    {
        static_assert(std::is_trivially_destructible<T>::value, "elements would not be destroyed");
        return memblock(std::move(m_data));
    }

private:
    static void destroy(T* first, T* last)
    {
        for (; first != last; ++first)
            first->~T();
    }
    void grow_size(size_type count) { m_data.resize(m_data.size() + count * sizeof(T)); }

    memblock m_data;
};

// Case-blind comparison of the first count characters.
inline int text_ncasecmp(const char* a, const char* b, size_t count)
{
    return strncasecmp(a, b, count);
}
inline int text_ncasecmp(const wchar_t* a, const wchar_t* b, size_t count)
{
    return wcsncasecmp(a, b, count);
}

// Characters of a NUL-terminated text (C is char or wchar_t).
template <typename C>
inline uint32_t text_length(const C* text)
{
    uint32_t length = 0;
    if (text != nullptr) {
        while (text[length] != 0)
            ++length;
    }
    return length;
}

// Growable string. capacity counts owned characters without the NUL; with
// capacity 0 the text is linked (foreign) or the shared empty text.
template <typename C>
class string_buffer
{
public:
    typedef uint32_t size_type;
    typedef C value_type;
    typedef C* iterator;
    typedef const C* const_iterator;
    static constexpr size_type npos = ustl::npos;

    // The single NUL every empty string points at.
    static C* nullstring()
    {
        static C nullchar = 0;
        return &nullchar;
    }

    string_buffer() = default;
    // Links the text without copying; null or empty gives the empty text.
    string_buffer(const C* text)
    {
        if (text != nullptr && text[0] != 0) {
            m_text = const_cast<C*>(text);
            m_length = text_length(text);
        }
    }
    string_buffer(const string_buffer& other) { copy_from(other.m_text, other.m_length); }
    string_buffer(string_buffer&& other) noexcept { swap(other); }
    ~string_buffer() { release(); }

    string_buffer& operator=(const string_buffer& other)
    {
        if (this != &other)
            copy_from(other.m_text, other.m_length);
        return *this;
    }
    string_buffer& operator=(string_buffer&& other) noexcept
    {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }

    void reserve(size_type count, bool exact = false);
    void resize(size_type count, bool exact = false);
    void copy_link();

    const C* c_str() const { return m_text; }
    const C* data() const { return m_text; }
    size_type length() const { return m_length; }
    size_type size() const { return m_length; }
    size_type capacity() const { return m_capacity; }
    bool empty() const { return m_length == 0; }
    const C* begin() const { return m_text; }
    const C* end() const { return m_text + m_length; }
    // Writable access makes the text owned first.
    C* begin()
    {
        copy_link();
        return m_text;
    }
    C* end() { return begin() + m_length; }
    C& operator[](size_type index) { return begin()[index]; }
    const C& operator[](size_type index) const { return m_text[index]; }

    void swap(string_buffer& other) noexcept
    {
        std::swap(m_length, other.m_length);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_text, other.m_text);
    }

protected:
    void release() noexcept
    {
        if (m_capacity != 0)
            ufree(m_text);
        m_text = nullstring();
        m_length = 0;
        m_capacity = 0;
    }

    // Replaces the characters by a copy of count characters of the text,
    // which may lie inside this string.
    void copy_from(const C* text, size_type count, bool exact = true);

    size_type m_length = 0;
    size_type m_capacity = 0;
    C* m_text = nullstring();
};

template <typename C>
void string_buffer<C>::reserve(size_type count, bool exact)
{
    if (count <= m_capacity) {
        if (count == 0)
            release();
        return;
    }
    const size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(C);
    size_t allocation;
    if (bytes <= 15)
        allocation = 16;
    else if (bytes <= 31)
        allocation = 32;
    else if (bytes <= 47)
        allocation = 48;
    else if (bytes <= 63)
        allocation = 64;
    else if (exact)
        allocation = bytes;
    else {
        allocation = 128;
        while (allocation <= bytes)
            allocation <<= 1;
    }
    const size_t newCapacity = (allocation - sizeof(C)) / sizeof(C);
    if (newCapacity > UINT32_MAX)
        throw std::bad_alloc();
    C* text;
    if (m_capacity != 0) {
        text = static_cast<C*>(urealloc(m_text, allocation));
    } else {
        text = static_cast<C*>(umalloc(allocation));
        size_t chars = static_cast<size_t>(m_length) + 1;
        if (chars > allocation / sizeof(C))
            chars = allocation / sizeof(C);
        std::memcpy(text, m_text, chars * sizeof(C));
    }
    m_text = text;
    m_capacity = static_cast<size_type>(newCapacity);
    // A linked text longer than the reservation keeps only what fits.
    if (m_length > m_capacity)
        m_length = m_capacity;
    m_text[m_capacity] = 0;
}

template <typename C>
void string_buffer<C>::resize(size_type count, bool exact)
{
    reserve(count, exact);
    if (count == 0)
        return;
    m_length = count;
    m_text[count] = 0;
}

template <typename C>
void string_buffer<C>::copy_link()
{
    if (m_capacity != 0)
        return;
    if (m_text == nullptr || m_length == 0 || m_text[0] == 0) {
        m_text = nullstring();
        m_length = 0;
        return;
    }
    reserve(m_length, true);
}

template <typename C>
void string_buffer<C>::copy_from(const C* text, size_type count, bool exact)
{
    if (text == nullptr || count == 0) {
        release();
        return;
    }
    const bool inside = m_capacity != 0 && text >= m_text && text <= m_text + m_capacity;
    if (inside) {
        string_buffer held;
        held.copy_from(text, count, exact);
        swap(held);
        return;
    }
    // The old characters need no copy: they are all replaced.
    release();
    resize(count, exact);
    std::memcpy(m_text, text, count * sizeof(C));
}

// The string operations over string_buffer; adds no field.
template <typename C>
class better_string : public string_buffer<C>
{
    typedef string_buffer<C> base;

public:
    typedef typename base::size_type size_type;
    static constexpr size_type npos = ustl::npos;

    better_string() = default;
    // Empty, with an exact reservation of that many characters.
    explicit better_string(size_type capacity) { this->reserve(capacity, true); }
    // Links a constant text (see the top of this file).
    better_string(const C* text) : base(text) {}
    // Copies a writable text; null gives the empty string.
    better_string(C* text) { this->copy_from(text, text_length(text)); }
    better_string(const C* first, const C* last) { this->copy_from(first, static_cast<size_type>(last - first)); }
    better_string(const better_string& other) = default;
    better_string(better_string&& other) noexcept = default;
    better_string(const better_string& other, size_type position, size_type count)
    {
        size_type start = position < other.m_length ? position : other.m_length;
        size_type left = other.m_length - start;
        this->copy_from(other.m_text + start, count < left ? count : left);
    }
    better_string(const C* format, va_list args) { vformat(format, args); }

    better_string& operator=(const better_string& other) = default;
    better_string& operator=(better_string&& other) noexcept = default;
    better_string& operator=(const C* text)
    {
        assign(text);
        return *this;
    }

    static better_string Format(const C* format, ...)
    {
        va_list args;
        va_start(args, format);
        better_string result(format, args);
        va_end(args);
        return result;
    }
    static better_string WUFormatA(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        better_string result(format, args);
        va_end(args);
        return result;
    }

    void assign(const better_string& other)
    {
        if (this != &other)
            this->copy_from(other.m_text, other.m_length);
    }
    void assign(const C* text) { this->copy_from(text, text_length(text)); }
    void assign(const C* text, size_type count) { this->copy_from(text, count); }
    void clear() { this->resize(0); }
    // Becomes the bytes of the block from the position on. An owned block
    // with a byte to spare for the NUL is taken over, the bytes moved to its
    // front, instead of being copied into new storage; any other is copied.
    void assign_tail(memblock&& block, uint64_t position);

    better_string& append(const better_string& other) { return append(other.m_text, other.m_length); }
    better_string& append(const C* text) { return append(text, text_length(text)); }
    better_string& append(const C* text, size_type count);
    better_string& operator+=(const better_string& other) { return append(other); }
    better_string& operator+=(const C* text) { return append(text); }
    better_string operator+(const better_string& other) const;

    better_string& erase(size_type position, size_type count = npos);

    size_type find(C character, size_type position = 0) const;
    size_type find(const C* text, size_type position, size_type count) const;
    size_type find(const C* text, size_type position = 0) const { return find(text, position, text_length(text)); }
    size_type find(const better_string& text, size_type position = 0) const
    {
        return find(text.m_text, position, text.m_length);
    }
    size_type find_last_of(const C* set, size_type position, size_type count) const;
    size_type find_last_of(const C* set, size_type position = npos) const
    {
        return find_last_of(set, position, text_length(set));
    }

    int comparei(const C* text) const;
    int comparei(const better_string& other) const { return comparei(other.m_text); }
    size_type Replace(const C* find, const C* replacement);

    bool operator==(const better_string& other) const { return equals(other.m_text, other.m_length); }
    bool operator!=(const better_string& other) const { return !(*this == other); }
    bool operator==(const C* text) const { return equals(text, text_length(text)); }
    bool operator!=(const C* text) const { return !(*this == text); }

private:
    bool equals(const C* text, size_type count) const
    {
        return count == this->m_length && (count == 0 || std::memcmp(this->m_text, text, count * sizeof(C)) == 0);
    }
    void vformat(const C* format, va_list args);
};

template <typename C>
void better_string<C>::vformat(const C* format, va_list args)
{
    static_assert(std::is_same<C, char>::value, "printf-style building is for narrow strings");
    // First pass measures (room 0), the second writes: the resize leaves
    // capacity above the length.
    for (;;) {
        size_type room = this->m_capacity;
        this->copy_link();
        va_list pass;
        va_copy(pass, args);
        int n = std::vsnprintf(room ? this->m_text : nullptr, room, format, pass);
        va_end(pass);
        if (n <= 0) {
            this->resize(0);
            return;
        }
        this->resize(static_cast<size_type>(n));
        if (static_cast<size_type>(n) < room)
            return;
    }
}

template <typename C>
void better_string<C>::assign_tail(memblock&& block, uint64_t position)
{
    static_assert(sizeof(C) == 1, "bytes become narrow text");
    const uint64_t size = block.size();
    const uint64_t count = position < size ? size - position : 0;
    if (count == 0) {
        this->release();
        return;
    }
    if (count >= UINT32_MAX)
        throw std::bad_alloc();
    if (block.capacity() <= count || block.capacity() - 1 > UINT32_MAX) {
        this->copy_from(reinterpret_cast<const C*>(block.begin() + position), static_cast<size_type>(count));
        return;
    }
    char* bytes = block.begin();
    std::memmove(bytes, bytes + position, count);
    const size_type capacity = static_cast<size_type>(block.capacity() - 1);
    block.release();
    this->release();
    this->m_text = reinterpret_cast<C*>(bytes);
    this->m_length = static_cast<size_type>(count);
    this->m_capacity = capacity;
    this->m_text[count] = 0;
    this->m_text[capacity] = 0;
}

template <typename C>
better_string<C>& better_string<C>::append(const C* text, size_type count)
{
    if (text == nullptr || count == 0)
        return *this;
    const size_type old = this->m_length;
    // The text may lie inside the storage that the resize moves.
    const bool inside = this->m_capacity != 0 && text >= this->m_text && text <= this->m_text + this->m_capacity;
    const size_t offset = inside ? static_cast<size_t>(text - this->m_text) : 0;
    this->resize(old + count);
    if (inside)
        text = this->m_text + offset;
    std::memmove(this->m_text + old, text, count * sizeof(C));
    return *this;
}

template <typename C>
better_string<C> better_string<C>::operator+(const better_string& other) const
{
    better_string result;
    const size_type total = this->m_length + other.m_length;
    if (total == 0)
        return result;
    result.resize(total, true);
    std::memcpy(result.m_text, this->m_text, this->m_length * sizeof(C));
    std::memcpy(result.m_text + this->m_length, other.m_text, other.m_length * sizeof(C));
    return result;
}

template <typename C>
better_string<C>& better_string<C>::erase(size_type position, size_type count)
{
    if (position >= this->m_length)
        return *this;
    size_type left = this->m_length - position;
    if (count > left)
        count = left;
    if (count == 0)
        return *this;
    this->copy_link();
    std::memmove(this->m_text + position, this->m_text + position + count, (left - count) * sizeof(C));
    this->m_length -= count;
    if (this->m_length == 0)
        this->release();
    else
        this->m_text[this->m_length] = 0;
    return *this;
}

template <typename C>
typename better_string<C>::size_type better_string<C>::find(C character, size_type position) const
{
    for (size_type i = position < this->m_length ? position : this->m_length; i < this->m_length; ++i) {
        if (this->m_text[i] == character)
            return i;
    }
    return npos;
}

// Scans for the text's last character and compares the whole text there;
// on a mismatch it skips to where that character next could close a match.
template <typename C>
typename better_string<C>::size_type better_string<C>::find(const C* text, size_type position, size_type count) const
{
    const size_type length = this->m_length;
    if (text == nullptr || count == 0 || position >= length || count > length - position)
        return npos;
    const C last = text[count - 1];
    size_type skip = count;
    for (size_type i = count - 1; i-- > 0;) {
        if (text[i] == last) {
            skip = count - 1 - i;
            break;
        }
    }
    const C* s = this->m_text;
    for (size_type at = position + count - 1; at < length;) {
        while (at < length && s[at] != last)
            ++at;
        if (at >= length)
            break;
        const size_type start = at - (count - 1);
        if (std::memcmp(s + start, text, count * sizeof(C)) == 0)
            return start;
        at += skip;
    }
    return npos;
}

template <typename C>
typename better_string<C>::size_type better_string<C>::find_last_of(const C* set, size_type position,
                                                                    size_type count) const
{
    if (this->m_length == 0 || set == nullptr || count == 0)
        return npos;
    size_type i = position < this->m_length - 1 ? position : this->m_length - 1;
    for (;; --i) {
        for (size_type k = 0; k < count; ++k) {
            if (this->m_text[i] == set[k])
                return i;
        }
        if (i == 0)
            return npos;
    }
}

template <typename C>
int better_string<C>::comparei(const C* text) const
{
    const size_type other = text_length(text);
    const size_type shorter = this->m_length < other ? this->m_length : other;
    int result = shorter ? text_ncasecmp(this->m_text, text, shorter) : 0;
    if (result != 0)
        return result;
    return this->m_length < other ? -1 : (this->m_length > other ? 1 : 0);
}

template <typename C>
typename better_string<C>::size_type better_string<C>::Replace(const C* find, const C* replacement)
{
    const size_type f = text_length(find);
    if (f == 0)
        return 0;
    // Texts inside this string would move under the edits: work on copies.
    const C* end = this->m_text + this->m_capacity;
    const bool aliased =
        this->m_capacity != 0
        && ((find >= this->m_text && find <= end) || (replacement >= this->m_text && replacement <= end));
    if (aliased) {
        better_string findCopy(find, find + f);
        better_string replacementCopy;
        replacementCopy.assign(replacement);
        return Replace(findCopy.c_str(), replacementCopy.c_str());
    }
    const size_type r = text_length(replacement);
    size_type count = 0;
    for (size_type p = this->find(find, 0, f); p != npos; p = this->find(find, p + r, f)) {
        if (r > f) {
            const size_type old = this->m_length;
            this->resize(old + (r - f));
            std::memmove(this->m_text + p + r, this->m_text + p + f, (old - p - f) * sizeof(C));
        } else if (r < f) {
            erase(p, f - r);
        } else {
            this->copy_link();
        }
        if (r != 0)
            std::memcpy(this->m_text + p, replacement, r * sizeof(C));
        ++count;
    }
    return count;
}

// Bit strings: the last character is bit 0 of values[0], 32 per value.
void convert_from_bitstring(const better_string<char>& string, uint32_t* values, size_t count);
// Overwrites the string's characters from its end; its length fixes how many
// bits are written.
void convert_to_bitstring(const uint32_t* values, size_t count, better_string<char>& string);

// Replaces the characters by count characters of the text (null: empty).
template <typename C>
void _assign(better_string<C>& string, const C* text, typename better_string<C>::size_type count)
{
    string.assign(text, text ? count : 0);
}

template <typename C>
void _assign(better_string<C>& string, const C* text)
{
    string.assign(text);
}

} // namespace ustl
