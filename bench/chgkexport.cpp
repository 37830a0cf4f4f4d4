// SPDX-License-Identifier: GPL-3.0-or-later
#include "chgkexport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <random>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

// mt19937's numbers are the same everywhere; the library's distributions are not.
class Random
{
public:
    // The engine's output feeds every choice below through this one object, so each generated byte
    // depends on the seed and on the exact order in which the helpers draw numbers.
    explicit Random(std::uint32_t seed) : m_engine(seed) {}
    // Takes the engine's 32-bit output modulo n, for a result in [0, n); for example, below(100)
    // gives 0 to 99.
    std::size_t below(std::size_t n) { return std::size_t(m_engine() % std::uint32_t(n)); }
    // chance(30) is true when below(100) gives 0 to 29, which is 30 of the 100 outcomes.
    bool chance(int percent) { return below(100) < std::size_t(percent); }
    // Most often near the middle, now and then near either end: a sum of two uniform numbers.
    std::size_t around(std::size_t low, std::size_t high)
    {
        // The number of values from low to high inclusive, so that both ends can come out.
        const std::size_t span = high - low + 1;
        // Each draw is 0 to span-1, so their halved sum is too. For around(4, 14), span is 11, the
        // sum runs 0 to 20, halving gives 0 to 10, and the result is 4 to 14, with 9 the most
        // common.
        return low + (below(span) + below(span)) / 2;
    }
    // N comes from the array's type, so the index is always within the list.
    template <typename T, std::size_t N> const T &pick(const T (&list)[N])
    {
        // Every word list here is picked through this, so any entry can come up.
        return list[below(N)];
    }

private:
    std::mt19937 m_engine;
};

// The short function words. appendWord takes one of these for 38 of every 100 words, which makes
// them the most frequent kind.
const char *const smallWords[] = {
    "и",    "в",     "на",    "с",     "по",    "из",    "не",    "что",   "как",   "это",
    "его",  "он",    "она",   "они",   "для",   "от",    "до",    "за",    "при",   "о",
    "а",    "но",    "же",    "бы",    "уже",   "ещё",   "даже",  "когда", "где",   "так",
    "там",  "тоже",  "если",  "чтобы", "после", "перед", "между", "через", "около", "без",
    "под",  "над",   "у",     "к",     "во",    "со",    "этот",  "этой",  "того",  "всех",
    "свой", "своей", "своих", "один",  "одна",  "два",   "три",   "много", "почти", "лишь",
};

// Nouns fill 30 of every 100 words. They also make up answers and parts of sources.
const char *const nouns[] = {
    "город",    "время",         "человек",   "году",      "работа",      "слово",
    "место",    "задача",        "страна",    "жизнь",     "вода",        "писатель",
    "название", "книга",         "фильм",     "зритель",   "игра",        "команда",
    "король",   "королева",      "император", "художник",  "картина",     "роман",
    "поэт",     "стихотворение", "театр",     "спектакль", "музыка",      "композитор",
    "опера",    "песня",         "учёный",    "открытие",  "изобретение", "машина",
    "корабль",  "самолёт",       "поезд",     "дорога",    "мост",        "река",
    "море",     "остров",        "гора",      "лес",       "поле",        "сад",
    "дом",      "дворец",        "церковь",   "собор",     "площадь",     "улица",
    "война",    "битва",         "армия",     "генерал",   "солдат",      "победа",
    "мир",      "договор",       "закон",     "суд",       "письмо",      "газета",
    "журнал",   "статья",        "рассказ",   "сказка",    "герой",       "персонаж",
    "животное", "птица",         "рыба",      "кошка",     "собака",      "лошадь",
    "медведь",  "волк",          "лиса",      "заяц",      "растение",    "дерево",
    "цветок",   "яблоко",        "хлеб",      "вино",      "чай",         "кофе",
    "деньги",   "монета",        "рубль",     "доллар",    "цена",        "рынок",
    "компания", "завод",         "фабрика",   "инженер",   "врач",        "больница",
    "школа",    "университет",   "студент",   "профессор", "учитель",     "урок",
    "язык",     "буква",         "число",     "цифра",     "знак",        "символ",
    "цвет",     "флаг",          "герб",      "гимн",      "праздник",    "обычай",
    "традиция", "легенда",       "миф",       "бог",       "богиня",      "храм",
    "звезда",   "планета",       "солнце",    "луна",      "небо",        "ветер",
    "снег",     "дождь",         "зима",      "весна",     "лето",        "осень",
    "утро",     "вечер",         "ночь",      "день",      "неделя",      "месяц",
    "век",      "эпоха",         "история",   "рекорд",    "олимпиада",   "кубок",
    "матч",     "гол",           "мяч",       "шахматы",   "партия",      "ход",
    "фамилия",  "имя",           "прозвище",  "псевдоним", "портрет",     "памятник",
    "музей",    "коллекция",     "выставка",  "аукцион",   "экспедиция",  "путешествие",
};

// Verbs take 12 of every 100 words.
const char *const verbs[] = {
    "назвали",    "стал",      "было",       "сказал",      "написал",       "построили",
    "открыл",     "изобрёл",   "получил",    "создал",      "придумал",      "выиграл",
    "проиграл",   "нашёл",     "потерял",    "увидел",      "услышал",       "прочитал",
    "называют",   "считается", "является",   "называли",    "родился",       "умер",
    "жил",        "работал",   "служил",     "учился",      "путешествовал", "вернулся",
    "приехал",    "уехал",     "подарил",    "продал",      "купил",         "заменили",
    "пропустили", "изменили",  "перевели",   "использовал", "упоминается",   "встречается",
    "появился",   "исчез",     "сохранился", "разрушили",   "восстановили",  "посвятил",
};

// Adjectives take 12 of every 100 words. They also appear in quoted titles and in book titles in
// sources.
const char *const adjectives[] = {
    "известный",   "первый",     "новый",      "большой",    "русский",     "старый",
    "последний",   "главный",    "знаменитый", "английский", "французский", "немецкий",
    "итальянский", "древний",    "римский",    "греческий",  "советский",   "американский",
    "японский",    "китайский",  "красный",    "белый",      "чёрный",      "зелёный",
    "золотой",     "серебряный", "деревянный", "каменный",   "морской",     "царский",
    "народный",    "городской",  "короткий",   "длинный",    "тайный",      "странный",
    "смешной",     "грустный",   "высокий",    "маленький",  "огромный",    "редкий",
};

// Proper names appear in 3 of every 100 words and in about a quarter of answer words.
const char *const names[] = {
    "Пушкин",   "Толстой",  "Чехов",      "Гоголь",     "Достоевский", "Лермонтов",
    "Наполеон", "Пётр",     "Екатерина",  "Иван",       "Мария",       "Анна",
    "Шекспир",  "Гёте",     "Моцарт",     "Бетховен",   "Леонардо",    "Рафаэль",
    "Колумб",   "Магеллан", "Менделеев",  "Ломоносов",  "Гагарин",     "Суворов",
    "Кутузов",  "Цезарь",   "Клеопатра",  "Александр",  "Ньютон",      "Эйнштейн",
    "Дарвин",   "Бах",      "Чайковский", "Рахманинов", "Репин",       "Шишкин",
};

// Latin-script names appear in 1 of every 100 words and after about half of the web addresses.
const char *const latin[] = {
    "Shakespeare", "Beatles", "London", "Paris",   "New York", "Apple", "Google",
    "Microsoft",   "Titanic", "Oxford", "Harvard", "BBC",      "NASA",  "Coca-Cola",
    "Star Wars",   "Batman",  "Mozart", "Queen",   "Nobel",    "Oscar", "FIFA",
};

// Towns are used in text, after authors' names, in book references and in tournament headings.
const char *const towns[] = {
    "Москва", "Санкт-Петербург", "Киев",    "Минск",   "Харьков",        "Одесса",
    "Казань", "Новосибирск",     "Рига",    "Баку",    "Тбилиси",        "Ереван",
    "Самара", "Екатеринбург",    "Саратов", "Воронеж", "Ростов-на-Дону", "Иерусалим",
    "Берлин", "Нью-Йорк",        "Таллин",  "Вильнюс", "Алматы",         "Ташкент",
};

const char *const firstNames[] = {
    "Александр", "Алексей", "Андрей",  "Борис",  "Владимир", "Дмитрий", "Евгений",
    "Максим",    "Михаил",  "Николай", "Сергей", "Юрий",     "Анна",    "Елена",
    "Ирина",     "Мария",   "Наталья", "Ольга",  "Светлана", "Татьяна", "Илья",
};

const char *const surnames[] = {
    "Иванов",  "Петров",   "Сидоров",   "Кузнецов", "Смирнов",  "Попов",    "Васильев",
    "Соколов", "Михайлов", "Новиков",   "Фёдоров",  "Морозов",  "Волков",   "Алексеев",
    "Лебедев", "Семёнов",  "Егоров",    "Павлов",   "Козлов",   "Степанов", "Николаев",
    "Орлов",   "Андреев",  "Макаров",   "Никитин",  "Захаров",  "Зайцев",   "Соловьёв",
    "Борисов", "Яковлев",  "Григорьев", "Романов",  "Воробьёв", "Сергеев",  "Кузьмин",
};

// One of these is put before the question text in 20 of every 100 questions.
const char *const openings[] = {
    "Внимание, в вопросе есть замена.",
    "Вопрос задан по просьбе команды.",
    "Дуплет. Два вопроса по 30 секунд каждый.",
    "Блиц. Три вопроса по 20 секунд каждый.",
    "Внимание, черный ящик!",
    "Как известно,",
    "В одном фильме",
    "По легенде,",
    "Согласно одной из версий,",
    "Однажды",
};

// One of these is appended in 60 of every 100 questions.
const char *const closings[] = {
    "Что мы заменили словом ИКС?",
    "Назовите его.",
    "Назовите ее двумя словами.",
    "Как его звали?",
    "Что это за город?",
    "Ответьте двумя словами.",
    "Как называлась эта книга?",
    "Какое слово мы пропустили?",
    "Кто это был?",
    "В каком году это произошло?",
};

// Web source prefixes. A word is appended to complete each address.
const char *const sites[] = {
    "http://ru.wikipedia.org/wiki/",  "http://en.wikipedia.org/wiki/",
    "http://www.gramota.ru/slovari/", "http://lib.ru/",
    "http://www.kino-teatr.ru/",      "https://www.nytimes.com/",
};

// The first letter made a capital: Russian letters in UTF-8 (а to я, ё), and Latin ones.
void capitalize(std::string &text, std::size_t at)
{
    // A position at or past the end, as with an empty text, is left alone.
    if (at >= text.size())
        return;
    // Compares bytes as unsigned, so that UTF-8 lead bytes such as 0xD0 compare above 0x7F.
    auto *bytes = reinterpret_cast<unsigned char *>(text.data() + at);
    if (bytes[0] >= 'a' && bytes[0] <= 'z') {
        // ASCII lower and upper case differ by 0x20, so "a" becomes "A".
        bytes[0] -= 0x20;
    } else if (at + 1 < text.size() && bytes[0] == 0xD0 && bytes[1] >= 0xB0 && bytes[1] <= 0xBF) {
        // Both cases share the lead byte 0xD0 here, so only the second byte moves. "а" is D0 B0
        // and becomes D0 90, which is "А".
        bytes[1] -= 0x20; // а to п
    } else if (at + 1 < text.size() && bytes[0] == 0xD1 && bytes[1] >= 0x80 && bytes[1] <= 0x8F) {
        // These lower-case letters use lead byte 0xD1 but their capitals use 0xD0. "р" is D1 80
        // and becomes D0 A0, which is "Р".
        bytes[0] = 0xD0; // р to я
        bytes[1] += 0x20;
    } else if (at + 1 < text.size() && bytes[0] == 0xD1 && bytes[1] == 0x91) {
        // "ё" (D1 91) has its capital "Ё" at D0 81, away from the rest of the alphabet, so it
        // needs a case of its own.
        bytes[0] = 0xD0; // ё
        bytes[1] = 0x81;
    }
}

void appendNumber(std::string &text, std::size_t number)
{
    text += std::to_string(number);
}

void appendWord(std::string &text, Random &random)
{
    // The kind thresholds are cumulative out of 100. In order the shares are 38 small words, 30
    // nouns, 12 verbs, 12 adjectives, 3 names, 2 towns, 1 Latin word, 1 number and 1 quoted
    // phrase.
    const std::size_t kind = random.below(100);
    if (kind < 38)
        text += random.pick(smallWords);
    else if (kind < 68)
        text += random.pick(nouns);
    else if (kind < 80)
        text += random.pick(verbs);
    else if (kind < 92)
        text += random.pick(adjectives);
    else if (kind < 95)
        text += random.pick(names);
    else if (kind < 97)
        text += random.pick(towns);
    else if (kind < 98)
        text += random.pick(latin);
    else if (kind < 99)
        appendNumber(text, random.chance(60) ? 1000 + random.below(1025) : 2 + random.below(98));
    else
        text += '"' + std::string(random.pick(adjectives)) + ' ' + random.pick(nouns) + '"';
}

// A sentence of about `words` words, ended by `end`, with a comma or a dash now and then.
void appendSentence(std::string &text, Random &random, std::size_t words, const char *end)
{
    // A space separates this sentence from the previous one. None is added at the start of the
    // text or after a line break.
    if (!text.empty() && text.back() != '\n')
        text += ' ';
    // Recorded after the space, so that capitalize reaches the sentence's first word. A number or
    // a quote mark there stays as it is.
    const std::size_t start = text.size();
    for (std::size_t w = 0; w < words; ++w) {
        if (w > 0) {
            const std::size_t mark = random.below(100);
            // Out of 100, a separator is a comma 9 times, a dash 2 times and a plain space
            // otherwise.
            text += mark < 9 ? ", " : mark < 11 ? " - " : " ";
        }
        appendWord(text, random);
    }
    capitalize(text, start);
    text += end;
}

// Sentences until the text has about `length` bytes; the last ends with `lastEnd`.
std::string paragraph(Random &random, std::size_t length, const char *lastEnd)
{
    std::string text;
    while (text.size() < length) {
        // A sentence is made the last one once fewer than 90 bytes remain to the target. With a
        // length of 60 or less, the first sentence is already the last, so every comment and the
        // shortest questions are a single sentence.
        const bool last = text.size() + 90 >= length;
        appendSentence(text, random, random.around(4, 14), last ? lastEnd : ".");
        if (last)
            break;
    }
    return text;
}

// Lines of at most about `width` characters, broken at spaces, as the database's export wraps
// long fields; now and then a field is left as one long line, as many exports have them.
std::string wrapped(std::string_view text, Random &random)
{
    // In 30 of every 100 cases the field is kept as one line, however long it is.
    if (random.chance(30))
        return std::string(text);
    const std::size_t width = 110 + random.below(40); // bytes: most characters take two
    std::string out;
    while (text.size() > width) {
        // This finds the last space at or before the width. A space at position 0 would give an
        // empty line, so that case falls back like a line with no early space.
        std::size_t cut = text.rfind(' ', width);
        if (cut == std::string_view::npos || cut == 0)
            cut = text.find(' ');
        // With no space left, the rest is appended unbroken.
        if (cut == std::string_view::npos)
            break;
        out.append(text.substr(0, cut));
        out += '\n';
        // The space at the cut is replaced by the newline already written, so it is dropped from
        // the text.
        text.remove_prefix(cut + 1);
    }
    out.append(text);
    return out;
}

std::string answer(Random &random)
{
    std::string text;
    // An answer has one to three words.
    const std::size_t words = 1 + random.below(3);
    for (std::size_t w = 0; w < words; ++w) {
        if (w > 0)
            text += ' ';
        text += random.chance(25) ? random.pick(names) : random.pick(nouns);
    }
    capitalize(text, 0);
    if (random.chance(30))
        text += '.';
    return text;
}

std::string source(Random &random)
{
    // Nine sources in ten are a single entry. Two entries are numbered "1. " and "2. " and put on
    // separate lines.
    const std::size_t count = random.chance(90) ? 1 : 2;
    std::string text;
    for (std::size_t k = 1; k <= count; ++k) {
        if (count > 1) {
            text += std::to_string(k);
            text += ". ";
        }
        // Out of 100, 55 entries are a web address. The rest are a book reference giving author,
        // title, town, a year from 1950 to 2019 and a page from 5 to 504.
        if (random.chance(55)) {
            text += random.pick(sites);
            text += random.chance(50) ? random.pick(latin) : random.pick(nouns);
            if (random.chance(40)) {
                text += '_';
                text += random.pick(nouns);
            }
        } else {
            text += random.pick(firstNames);
            text += ' ';
            text += random.pick(surnames);
            text += ". ";
            std::string title = std::string(random.pick(adjectives)) + ' ' + random.pick(nouns);
            capitalize(title, 0);
            text += title;
            text += ". - ";
            text += random.pick(towns);
            text += ", ";
            appendNumber(text, 1950 + random.below(70));
            text += ". - С. ";
            appendNumber(text, 5 + random.below(500));
            text += '.';
        }
        if (k < count)
            text += '\n';
    }
    return text;
}

std::string author(Random &random)
{
    std::string text = std::string(random.pick(firstNames)) + ' ' + random.pick(surnames) + " (" +
                       random.pick(towns) + ')';
    // One author line in ten names a second author.
    if (random.chance(10))
        text += std::string(", ") + random.pick(firstNames) + ' ' + random.pick(surnames) + " (" +
                random.pick(towns) + ')';
    return text;
}

void appendQuestion(std::string &out, Random &random, int number)
{
    std::string question;
    // A question opens with a set phrase 20 times in 100, and the following paragraph is separated
    // from it by a space.
    if (random.chance(20))
        question = random.pick(openings);
    // The body is 60 to 340 bytes long. It ends with "?" or "." with equal chance, before any
    // closing phrase.
    question += (question.empty() ? "" : " ") +
                paragraph(random, random.around(60, 340), random.chance(50) ? "?" : ".");
    if (random.chance(60)) {
        question += ' ';
        question += random.pick(closings);
    }
    if (random.chance(3))
        question += " [Ведущему: прочитать медленно.]";
    out += "Вопрос ";
    out += std::to_string(number);
    out += ":\n";
    out += wrapped(question, random);
    out += "\n\nОтвет:\n";
    out += answer(random);
    out += "\n\nЗачёт:\n";
    out += answer(random);
    // The accepted-answer field sometimes lists a second answer, separated by "; ".
    if (random.chance(30)) {
        out += "; ";
        out += answer(random);
    }
    out += "\n\nКомментарий:\n";
    out += wrapped(paragraph(random, random.around(5, 50), "."), random);
    out += "\n\nИсточник:\n";
    out += source(random);
    out += "\n\nАвтор:\n";
    out += author(random);
    out += "\n\n";
}

void appendHeading(std::string &out, Random &random, int tour)
{
    // Only a tournament's first tour carries the championship, date and editor fields before its
    // tour line.
    if (tour == 1) {
        out += "Чемпионат:\nКубок ";
        out += random.pick(towns);
        out += " по интеллектуальным играм\n\nДата:\n";
        out += std::to_string(1 + random.below(28)) + "-Dec-20" + std::to_string(10 + tour % 14);
        out += "\n\nРедактор:\n";
        out += author(random);
        out += "\n\n";
    }
    out += "Тур:\n";
    out += std::to_string(tour);
    out += " тур\n\n";
}

// A piece of the export: questions `first` to `last`.
void appendQuestions(std::string &out, Random &random, int first, int last)
{
    for (int number = first; number <= last; ++number) {
        // Tours of 12 questions, tournaments of 36, numbered afresh in each.
        const int inTournament = (number - 1) % 36;
        if (inTournament % 12 == 0)
            appendHeading(out, random, inTournament / 12 + 1);
        appendQuestion(out, random, inTournament + 1);
    }
}

} // namespace

std::string chgkExportUtf8(int questions, std::uint32_t seed)
{
    // One Random for the whole export, drawn from in question order. writeChgkExportKoi8r does the
    // same piece by piece, so with the same seed its text is this one converted.
    Random random(seed);
    std::string out;
    appendQuestions(out, random, 1, questions);
    return out;
}

std::uint64_t writeChgkExportKoi8r(const std::string &path, int questions, std::uint32_t seed)
{
    // The conversion descriptor is closed on every path that reaches a throw below.
    const iconv_t conversion = ::iconv_open("KOI8-R", "UTF-8");
    if (conversion == iconv_t(-1))
        throw std::runtime_error("iconv_open failed");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ::iconv_close(conversion);
        throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    Random random(seed);
    std::uint64_t written = 0;
    std::string utf8;
    std::string koi8r;
    bool failed = false;
    // Generating and converting 1,000 questions at a time keeps memory bounded by a piece,
    // whatever the question count.
    constexpr int piece = 1000;
    for (int first = 1; first <= questions && !failed; first += piece) {
        utf8.clear();
        // The last piece ends at `questions`. For example, 2,500 questions give the pieces 1 to
        // 1000, 1001 to 2000 and 2001 to 2500.
        appendQuestions(utf8, random, first, std::min(questions, first + piece - 1));
        // KOI8-R takes one byte per character, and UTF-8 takes at least one, so the output buffer
        // can be as large as the input.
        koi8r.resize(utf8.size());
        char *in = utf8.data();
        std::size_t inLeft = utf8.size();
        char *at = koi8r.data();
        std::size_t outLeft = koi8r.size();
        // iconv advances in and at and reduces both counts. An error sets failed, which ends the
        // loop after this piece.
        failed = ::iconv(conversion, &in, &inLeft, &at, &outLeft) == std::size_t(-1);
        // The bytes produced are the buffer size less the room iconv left unused.
        const std::size_t size = koi8r.size() - outLeft;
        failed = failed || std::fwrite(koi8r.data(), 1, size, file) != size;
        written += size;
    }
    ::iconv_close(conversion);
    // The fclose call is placed before ||, so the file is closed even when an earlier step already
    // failed.
    failed = std::fclose(file) != 0 || failed;
    if (failed)
        throw std::runtime_error(path + ": the export could not be made");
    return written;
}

} // namespace bench
