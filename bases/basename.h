// SPDX-License-Identifier: GPL-3.0-or-later
// Which kind of base a name names, as the user gives it on a command line, in the open dialog
// or to quizbase: a PostgreSQL connection string names a base on a server, anything else a file.
#pragma once

#include <string>
#include <string_view>

// A URI (postgresql:// or postgres://) or a keyword string with a service (service=NAME), as
// libpq takes them. A file whose name merely contains "=" is still a file: only a string that
// starts with a keyword libpq knows, followed by "=", is taken for one.
bool namesServerBase(std::string_view name);

// The name to show for a base: a file's path as given, or user@host/database for a server
// (never with a password), before any connection is made.
std::string shownBaseName(const std::string &name);
