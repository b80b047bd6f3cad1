/*
 * Implements the growth and ownership rules of the byte block that vector stores its elements in,
 * along with byte rotation, a power-of-two helper and bit-string conversion. Capacity decides
 * ownership: at 0 the data is foreign and not freed, and reserve copies it to the heap before it
 * is changed. Every path that can move storage turns positions into offsets first, so pointers
 * held by callers must be replaced by the returned ones.
 */
#include "ustl.h"

#include <algorithm>

namespace ustl {

namespace {

// The small-block steps of the growth rule.
cmemlink::size_type roundUpSmall(cmemlink::size_type size)
{
    if (size <= 15)
        return 16;
    if (size <= 31)
        return 32;
    if (size <= 47)
        return 48;
    if (size <= 63)
        return 64;
    return size;
}

cmemlink::size_type powerOfTwoAbove(cmemlink::size_type size)
{
    cmemlink::size_type power = 1;
    // The result is strictly above the size, so 32 gives 64. Shifting past 2^63 wraps to 0, which
    // ends the loop and is reported as a failed allocation.
    while (power <= size && power != 0)
        power <<= 1;
    if (power == 0)
        throw std::bad_alloc();
    return power;
}

} // namespace

uint32_t NextPow2(uint32_t value)
{
    // No 32-bit power lies above these values; without this exit the shift would reach 0 and the
    // loop would not end.
    if (value >= 0x80000000u)
        return 0xFFFFFFFFu;
    uint32_t power = 1;
    while (power <= value)
        power <<= 1;
    return power;
}

void rotate_fast(void* first, void* middle, void* last)
{
    char* const a = static_cast<char*>(first);
    char* const m = static_cast<char*>(middle);
    char* const z = static_cast<char*>(last);
    const size_t left = m - a;
    const size_t right = z - m;
    if (left == 0 || right == 0)
        return;
    char held[256];
    // The smaller part waits on the stack while the larger one slides over. Rotating "abcde" at
    // "c" holds "ab", moves "cde" to the front and puts "ab" behind it.
    if (left <= right && left <= sizeof held) {
        std::memcpy(held, a, left);
        std::memmove(a, m, right);
        std::memcpy(a + right, held, left);
    } else if (right < left && right <= sizeof held) {
        std::memcpy(held, m, right);
        std::memmove(a + right, a, left);
        std::memcpy(a, held, right);
    } else {
        // Both parts too big for the stack buffer: rotate in place.
        std::rotate(a, m, z);
    }
}

void cmemlink::link(const void* data, size_type size)
{
    if (data == nullptr && size > 0)
        throw std::bad_alloc();
    m_data = static_cast<char*>(const_cast<void*>(data));
    m_size = size;
}

memblock& memblock::operator=(const memblock& other)
{
    if (this != &other)
        assign(other.cdata(), other.size());
    return *this;
}

memblock& memblock::operator=(memblock&& other) noexcept
{
    if (this != &other) {
        // After this the block is empty, and the swap leaves the source in that state.
        deallocate();
        swap(other);
    }
    return *this;
}

void memblock::assign(const void* data, size_type size)
{
    const char* source = static_cast<const char*>(data);
    if (m_capacity != 0 && source >= m_data && source < m_data + m_capacity) {
        // Resizing could move the source before it is read, so the copy is made first; after the
        // swap, held frees the old storage.
        memblock held(data, size); // the source lies in the storage being replaced
        swap(held);
        return;
    }
    resize(size, true);
    if (size > 0)
        std::memcpy(m_data, data, size);
}

void memblock::reserve(size_type size, bool exact)
{
    if (size <= m_capacity)
        return;
    // Both rounding steps apply when not exact: 20 bytes become 32 and then 48, while an exact 20
    // becomes 32. For 100 bytes the results are 128 and 100.
    const size_type target = roundUpSmall(exact ? size : powerOfTwoAbove(size));
    if (m_capacity != 0) {
        m_data = static_cast<char*>(urealloc(m_data, target));
    } else {
        char* owned = static_cast<char*>(umalloc(target));
        // A view longer than the reservation is cut to fit: 100 linked bytes with an exact
        // reservation of 20 keep 32.
        if (m_size > 0)
            std::memcpy(owned, m_data, std::min(m_size, target));
        m_data = owned;
        m_size = std::min(m_size, target);
    }
    m_capacity = target;
}

void memblock::resize(size_type size, bool exact)
{
    // Any size above 0 exceeds a view's capacity, so the view is copied here. Bytes gained by
    // growing are not cleared.
    if (size > m_capacity)
        reserve(size, exact);
    m_size = size;
}

void memblock::shrink_to_fit()
{
    if (m_capacity == 0)
        return;
    // Shrinking to capacity 0 would mark the storage as not owned, and it would never be freed.
    if (m_size == 0) {
        deallocate();
        return;
    }
    m_data = static_cast<char*>(urealloc(m_data, m_size));
    m_capacity = m_size;
}

void memblock::copy_link()
{
    if (m_capacity == 0 && m_size > 0)
        reserve(m_size, true);
}

void memblock::manage(void* block, size_type size)
{
    deallocate();
    if (size == 0) {
        ufree(block); // owning nothing, the block could never be freed
        return;
    }
    link(block, size);
    // Must follow link, which resets the capacity to 0; setting it is what makes the block the
    // owner.
    m_capacity = size;
}

void memblock::link(const void* data, size_type size)
{
    deallocate();
    cmemlink::link(data, size);
}

char* memblock::insert(char* position, size_type count)
{
    // Taken before copy_link and reserve, either of which may move the storage and leave position
    // dangling.
    const size_type offset = position - m_data;
    copy_link();
    if (count == 0)
        return m_data + offset;
    reserve(m_size + count);
    std::memmove(m_data + offset + count, m_data + offset, m_size - offset);
    m_size += count;
    return m_data + offset;
}

char* memblock::erase(char* position, size_type count)
{
    const size_type offset = position - m_data;
    copy_link();
    if (offset >= m_size)
        return m_data + offset;
    // Erasing past the end is cut short: with 10 bytes, offset 7 and count 5, only 3 go.
    count = std::min(count, m_size - offset);
    std::memmove(m_data + offset, m_data + offset + count, m_size - offset - count);
    m_size -= count;
    return m_data + offset;
}

void memblock::deallocate() noexcept
{
    if (m_capacity != 0)
        ufree(m_data);
    unlink();
    m_capacity = 0;
}

char* memblock::release() noexcept
{
    char* owned = m_capacity != 0 ? m_data : nullptr;
    unlink();
    m_capacity = 0;
    return owned;
}

void memblock::swap(memblock& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

void convert_from_bitstring(const better_string<char>& string, uint32_t* values, size_t count)
{
    const size_t length = string.length();
    for (size_t bit = 0; bit < count * 32; ++bit) {
        uint32_t& value = values[bit / 32];
        const uint32_t mask = 1u << (bit % 32);
        // "101" sets values[0] to 5. Bits beyond the text are cleared, and any character other
        // than "0" counts as set.
        if (bit < length && string.c_str()[length - 1 - bit] != '0')
            value |= mask;
        else
            value &= ~mask;
    }
}

void convert_to_bitstring(const uint32_t* values, size_t count, better_string<char>& string)
{
    const size_t length = string.length();
    if (length == 0)
        return;
    char* text = string.begin(); // owned from here on
    // The value 5 written into four characters gives "0101". Higher bits that do not fit are
    // dropped, and characters beyond the last value's bits keep their old content.
    for (size_t bit = 0; bit < count * 32 && bit < length; ++bit) {
        const bool set = (values[bit / 32] >> (bit % 32)) & 1u;
        text[length - 1 - bit] = set ? '1' : '0';
    }
}

} // namespace ustl
