// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/failures.h"

#include <cstring>

std::string Exception::systemReason() const
{
    if (m_systemError == 0)
        return {};
    char buffer[256];
    // The GNU strerror_r, which may return a static string instead of filling the buffer.
    return ::strerror_r(m_systemError, buffer, sizeof buffer);
}
