// SPDX-License-Identifier: GPL-3.0-or-later
#include "bases/basename.h"

#include "server/pgconnection.h"

#include <array>

bool namesServerBase(std::string_view name)
{
    if (name.starts_with("postgresql://") || name.starts_with("postgres://"))
        return true;
    // A keyword string that names a service or a host: "service=league", "host=db dbname=x".
    static constexpr std::array<std::string_view, 4> keywords = {
        "service=", "host=", "hostaddr=", "dbname="};
    for (const std::string_view keyword : keywords)
        if (name.starts_with(keyword))
            return true;
    return false;
}

std::string shownBaseName(const std::string &name)
{
    return namesServerBase(name) ? displayNameOf(name) : name;
}
