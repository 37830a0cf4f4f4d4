// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a large text in one block of memory that is never filled before it is written:
// a base of 100 MB is read straight into it, where a std::string would first be filled with
// zeros, page by page, only to have every byte overwritten.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

class TextStore
{
public:
    TextStore() = default;
    explicit TextStore(std::string_view bytes);

    // A store of the given size whose bytes are for the caller to write.
    static TextStore ofSize(std::size_t size);

    char *data() { return m_data.get(); }
    const char *data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    std::string_view view() const { return {m_data.get(), m_size}; }

    // Keeps the first `size` bytes; for a store filled only in part.
    void shrinkTo(std::size_t size);
    // Keeps the first bytes; those past the old size are for the caller to write.
    void resize(std::size_t size);
    // Room for `capacity` bytes, never less than there is.
    void reserve(std::size_t capacity);
    void append(std::string_view bytes);

private:
    struct Free
    {
        void operator()(char *data) const { std::free(data); }
    };

    std::unique_ptr<char[], Free> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
