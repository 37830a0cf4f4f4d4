// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/textstore.h"

#include "lines/hugepages.h"

#include <algorithm>
#include <cstring>
#include <new>

TextStore::TextStore(std::string_view bytes)
{
    append(bytes);
}

TextStore TextStore::ofSize(std::size_t size)
{
    TextStore store;
    store.reserve(size);
    // The bytes are unset: the caller must write all of them before any are read.
    store.m_size = size;
    return store;
}

void TextStore::shrinkTo(std::size_t size)
{
    // Never grows the size: a larger value leaves it as it is.
    m_size = std::min(m_size, size);
}

void TextStore::resize(std::size_t size)
{
    if (size > m_capacity)
        reserve(size);
    m_size = size;
}

void TextStore::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // Growing by at least half keeps appends cheap per byte: capacity 100, size 99, appending 10
    // reserves 150.
    if (m_size + bytes.size() > m_capacity)
        reserve(std::max(m_size + bytes.size(), m_capacity + m_capacity / 2));
    std::memcpy(m_data.get() + m_size, bytes.data(), bytes.size());
    m_size += bytes.size();
}

void TextStore::reserve(std::size_t capacity)
{
    // With no block yet even capacity 0 allocates, and never less than one byte.
    if (capacity <= m_capacity && m_data)
        return;
    // realloc moves a block of this size by remapping its pages, not by copying them.
    char *grown =
        static_cast<char *>(std::realloc(m_data.get(), std::max<std::size_t>(capacity, 1)));
    if (grown == nullptr)
        throw std::bad_alloc();
    // realloc has already freed or moved the old block, so it must not be freed again.
    m_data.release();
    m_data.reset(grown);
    // Only the first block is wholly unwritten, which huge-page advice needs.
    if (m_capacity == 0)
        adviseHugePages(grown, capacity);
    m_capacity = capacity;
}
