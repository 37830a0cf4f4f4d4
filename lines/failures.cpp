// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/failures.h"

#include <cerrno>
#include <cstring>

namespace {

// Each entry pairs an errno value with its Russian wording. systemErrorText searches the entries
// in order and takes the first match; two codes may share the same words.
struct RussianWords
{
    int error;
    const char *words;
};

// The failures a user of files meets, worded as the window speaks; the rest are named by number,
// never in English.
constexpr RussianWords russianWords[] = {
    {ENOSPC, "нет места на диске"},
    {EDQUOT, "превышена дисковая квота"},
    {EROFS, "файловая система только для чтения"},
    {EACCES, "нет прав доступа"},
    {EPERM, "действие запрещено"},
    {ENOENT, "нет такого файла или папки"},
    {ENOTDIR, "часть пути — не папка"},
    {EISDIR, "это папка"},
    {EIO, "ошибка ввода-вывода"},
    {ESTALE, "файл заменён или удалён на сервере (устаревший дескриптор)"},
    {EMFILE, "программа открыла слишком много файлов"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {EFBIG, "файл слишком велик"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ENOLCK, "нет свободных блокировок"},
    {ENOMEM, "недостаточно памяти"},
    {EBUSY, "устройство или файл заняты"},
    {ETXTBSY, "файл занят"},
    {EAGAIN, "ресурс временно недоступен"},
    {EEXIST, "файл уже существует"},
    {ENOTEMPTY, "папка не пуста"},
    {ELOOP, "слишком много символьных ссылок"},
    {EXDEV, "файлы на разных файловых системах"},
    {EMLINK, "слишком много ссылок"},
    {ENXIO, "нет такого устройства"},
    {ENODEV, "нет такого устройства"},
    {EINVAL, "недопустимое действие для этого файла"},
    {EBADF, "файл не открыт"},
    {EINTR, "действие прервано"},
    {ETIMEDOUT, "истекло время ожидания"},
    {EOPNOTSUPP, "действие не поддерживается"},
    {ENOTCONN, "нет соединения с сервером"},
    {ECONNRESET, "соединение с сервером разорвано"},
    {EHOSTDOWN, "сервер недоступен"},
    {EHOSTUNREACH, "сервер недоступен"},
    {ENETDOWN, "сеть недоступна"},
    {ENETUNREACH, "сеть недоступна"},
    {EOVERFLOW, "значение слишком велико"},
    {ENOSYS, "действие не поддерживается системой"},
    {EPIPE, "канал закрыт"},
};

// What failed, where the system gave no reason: a read or write that ended short.
std::string russianWordsWithoutErrno(const Exception &failure)
{
    // The types are tried in this order and the first match gives the words. Any other exception
    // falls back to its own what() text.
    if (dynamic_cast<const EFOpenError *>(&failure))
        return "файл не открывается";
    if (dynamic_cast<const EFCreateError *>(&failure))
        return "файл не создаётся";
    if (dynamic_cast<const EWriteError *>(&failure))
        return "запись прервана";
    if (dynamic_cast<const EReadError *>(&failure))
        return "чтение прервано";
    return failure.what();
}

} // namespace

// An error of zero means there is no system reason. The result is then empty, and withReason adds
// no ": " for it. For Russian, a code missing from the table is named by its number, as in
// "системная ошибка N". For any other language, the text comes from strerror_r.
std::string systemErrorText(int systemError, Language language)
{
    if (systemError == 0)
        return {};
    if (language == Language::Russian) {
        for (const RussianWords &known : russianWords)
            if (known.error == systemError)
                return known.words;
        return "системная ошибка " + std::to_string(systemError);
    }
    char buffer[256];
    // The GNU strerror_r, which may return a static string instead of filling the buffer.
    return ::strerror_r(systemError, buffer, sizeof buffer);
}

// The system's reason comes first when the exception carries an error number. Without one, Russian
// gets words chosen by the failure's type, and any other language gets what().
std::string failureReason(const Exception &failure, Language language)
{
    if (failure.systemError() != 0)
        return failure.systemReason(language);
    return language == Language::Russian ? russianWordsWithoutErrno(failure) : failure.what();
}

// For example, "Не удалось" with the reason "нет места" gives "Не удалось: нет места". An empty
// reason leaves the text as it is.
std::string withReason(std::string_view text, std::string_view reason)
{
    std::string message(text);
    if (!reason.empty()) {
        message += ": ";
        message += reason;
    }
    return message;
}

std::string Exception::systemReason(Language language) const
{
    return systemErrorText(m_systemError, language);
}

// When there is no system error, systemReason is empty, so the message is what() alone.
std::string Exception::messageWithReason(Language language) const
{
    return withReason(what(), systemReason(language));
}

std::string EBaseNotWritten::baseMessage(const std::string &path, const std::string &reason)
{
    return "Не удалось записать базу " + path + ": " + reason +
           ". Ничего не изменилось: ни викторина, ни база.";
}

// The message depends on whether the file that failed is the base itself: if so, it is the base's
// message; otherwise it names the failed history file. The reason in the message is worded in
// Russian now. The cause's what() and its error number are kept so that reason() can later give
// the reason in another language.
EBaseNotWritten::EBaseNotWritten(const std::string &basePath, const std::string &failedFile,
                                 const Exception &cause)
    : Exception(failedFile == basePath
                    ? baseMessage(basePath, failureReason(cause, Language::Russian))
                    : "Не удалось записать историю вопросов " + failedFile + ": " +
                          failureReason(cause, Language::Russian) +
                          ". Ничего не изменилось: ни викторина, ни база."),
      m_failedFile(failedFile), m_reason(cause.what()), m_causeError(cause.systemError())
{
}

// With an error number, the reason is worded anew in the language asked for. Without one, it is
// the cause's what() as it was stored, whatever the language.
std::string EBaseNotWritten::reason(Language language) const
{
    if (m_causeError != 0)
        return systemErrorText(m_causeError, language);
    return m_reason;
}
