/*
 * Implements a list of strings, each paired with an object pointer, that can keep itself sorted
 * and convert to and from line-based, delimited and name=value text. Comparisons go through one
 * method that follows the case setting, so sorting and binary search agree on the order. Sorted
 * mode depends on that order: adding finds its own position, while inserting at an index or
 * replacing a string is refused. The text parsers clear the list and then add item by item, so the
 * sort and duplicate rules apply to loaded text too. Files and streams pass through the shared
 * text encoding functions.
 */
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Lists.h>
#include <kz/rtl/Strings.h>

namespace kz {

TStringList::TStringList() = default;

TStringList::~TStringList()
{
    Clear();
}

TStringList::TStringList(const TStringList& o) : TObject()
{
    Assign(o);
}

TStringList& TStringList::operator=(const TStringList& o)
{
    // Assign clears the target first, so assigning a list to itself would lose its contents.
    if (this != &o) Assign(o);
    return *this;
}

// Valid positions are 0 to Count() - 1. The signed index is tested before the cast, since a
// negative one would turn into a huge size_t.
std::size_t TStringList::Check(Integer i) const
{
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    return static_cast<std::size_t>(i);
}

void TStringList::FreeObject(TObject* o)
{
    if (FOwnsObjects) delete o;
}

int TStringList::Compare(const String& a, const String& b) const
{
    return FCaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

const String& TStringList::Get(Integer i) const
{
    return FItems[Check(i)].S;
}

void TStringList::Put(Integer i, const String& s)
{
    // A replaced string could end up out of order, and Find's binary search would then miss
    // entries.
    if (FSorted) throw EListError(u"Operation not allowed on sorted list");
    FItems[Check(i)].S = s;
}

TObject* TStringList::Objects(Integer i) const
{
    return FItems[Check(i)].O;
}

void TStringList::PutObject(Integer i, TObject* o)
{
    FItems[Check(i)].O = o;
}

Integer TStringList::Add(const String& s)
{
    return AddObject(s, nullptr);
}

// Appends to an unsorted list. In a sorted one, Find sets the position even when the string is
// absent. With dupIgnore the existing index is returned and o is not stored; with dupAccept the
// new item goes in front of its equals.
Integer TStringList::AddObject(const String& s, TObject* o)
{
    Integer at = Count();
    if (FSorted && Find(s, at)) {
        if (FDuplicates == TDuplicates::dupIgnore) return at;
        if (FDuplicates == TDuplicates::dupError) throw EListError(u"String list does not allow duplicates");
    }
    FItems.insert(FItems.begin() + at, Item{s, o});
    return at;
}

void TStringList::Insert(Integer i, const String& s)
{
    InsertObject(i, s, nullptr);
}

void TStringList::InsertObject(Integer i, const String& s, TObject* o)
{
    if (FSorted) throw EListError(u"Operation not allowed on sorted list");
    // An index equal to Count() is allowed and appends.
    if (i < 0 || i > Count()) RaiseListIndexError(i);
    FItems.insert(FItems.begin() + i, Item{s, o});
}

void TStringList::Delete(Integer i)
{
    // The pointer is saved and the item erased before the object is freed, so a destructor that
    // looks at the list no longer finds it there.
    TObject* o = FItems[Check(i)].O;
    FItems.erase(FItems.begin() + i);
    FreeObject(o);
}

void TStringList::Clear()
{
    // The items move to a local first, so the list is already empty while owned objects are
    // destroyed, last to first.
    auto items = std::move(FItems);
    FItems.clear();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        FreeObject(it->O);
}

// Copies settings, strings and object pointers, but not FOwnsObjects, so the target keeps its own
// ownership setting. The items are taken over in the source's order without going through Add.
void TStringList::Assign(const TStringList& o)
{
    Clear();
    FCaseSensitive = o.FCaseSensitive;
    FSorted = o.FSorted;
    FDuplicates = o.FDuplicates;
    FNameValueSeparator = o.FNameValueSeparator;
    FDelimiter = o.FDelimiter;
    FQuoteChar = o.FQuoteChar;
    FStrictDelimiter = o.FStrictDelimiter;
    FLineBreak = o.FLineBreak;
    FItems = o.FItems;
}

// Going through AddObject applies this list's own sort and duplicate rules to the incoming items.
void TStringList::AddStrings(const TStringList& o)
{
    for (const auto& it : o.FItems)
        AddObject(it.S, it.O);
}

void TStringList::Exchange(Integer a, Integer b)
{
    if (FSorted) throw EListError(u"Operation not allowed on sorted list");
    std::swap(FItems[Check(a)], FItems[Check(b)]);
}

void TStringList::Move(Integer from, Integer to)
{
    if (from == to) return;
    Item it = FItems[Check(from)];
    // Checked before the erase so that a bad target leaves the list unchanged. The target is the
    // final position: moving 0 to 2 in A B C D gives B C A D.
    Check(to);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, it);
}

Integer TStringList::IndexOf(const String& s) const
{
    if (FSorted) {
        Integer i;
        return Find(s, i) ? i : -1;
    }
    for (Integer i = 0; i < Count(); ++i)
        if (Compare(FItems[i].S, s) == 0) return i;
    return -1;
}

Integer TStringList::IndexOfName(const String& name) const
{
    for (Integer i = 0; i < Count(); ++i) {
        // The name ends at the first separator, so with '=' the line "a=b=c" has name "a" and
        // value "b=c". Lines without a separator are passed over.
        auto p = FItems[i].S.find(FNameValueSeparator);
        if (p != String::npos && Compare(FItems[i].S.substr(0, p), name) == 0) return i;
    }
    return -1;
}

Integer TStringList::IndexOfObject(const TObject* o) const
{
    for (Integer i = 0; i < Count(); ++i)
        if (FItems[i].O == o) return i;
    return -1;
}

// Binary search; the items must already be in Compare order. On a miss, index is where s would
// have to be inserted.
bool TStringList::Find(const String& s, Integer& index) const
{
    Integer lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        Integer mid = (lo + hi) / 2;
        int c = Compare(FItems[mid].S, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With duplicates barred, any match will do, and lo = mid ends the loop. With
                // dupAccept the search goes on to the left for the first equal item: for b in a,
                // b, b, c it hits 1, then tests 0 and ends with index 1.
                if (FDuplicates != TDuplicates::dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort()
{
    // Stable, so strings that compare equal keep their relative order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.S, b.S) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, Integer, Integer)>& compare)
{
    // Sorts a permutation, so that the comparison sees the list as it stands.
    std::vector<Integer> order(FItems.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<Integer>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](Integer a, Integer b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(FItems.size());
    for (Integer i : order)
        sorted.push_back(FItems[i]);
    // The list is replaced only after all comparisons are done, so an exception from the callback
    // leaves it as it was.
    FItems = std::move(sorted);
}

void TStringList::SetSorted(bool v)
{
    // Sorts only when the mode is switched on; switching it off leaves the order alone.
    if (v && !FSorted) Sort();
    FSorted = v;
}

void TStringList::SetCaseSensitive(bool v)
{
    FCaseSensitive = v;
    // The case setting changes what Compare returns, so the old order may no longer suit Find.
    if (FSorted) Sort();
}

String TStringList::Names(Integer i) const
{
    const String& s = Get(i);
    auto p = s.find(FNameValueSeparator);
    return p == String::npos ? String() : s.substr(0, p);
}

String TStringList::ValueFromIndex(Integer i) const
{
    const String& s = Get(i);
    auto p = s.find(FNameValueSeparator);
    return p == String::npos ? String() : s.substr(p + 1);
}

// Gives an empty string both for a missing name and for an empty value; IndexOfName tells them
// apart.
String TStringList::Values(const String& name) const
{
    Integer i = IndexOfName(name);
    return i < 0 ? String() : ValueFromIndex(i);
}

// An empty value removes the line. An existing line is rewritten in place and keeps its object; a
// new name goes through Add.
void TStringList::SetValue(const String& name, const String& value)
{
    Integer i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    String line = name + FNameValueSeparator + value;
    if (i >= 0)
        FItems[i].S = line;
    else
        Add(line);
}

String TStringList::Text() const
{
    String out;
    for (const auto& it : FItems)
        out += it.S + FLineBreak;
    return out;
}

// Accepts CR LF, lone CR and lone LF as line ends. Blank lines are kept, but a final line end adds
// no empty item: "a\n\nb\n" gives "a", "" and "b".
void TStringList::SetText(const String& text)
{
    Clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != u'\r' && text[j] != u'\n')
            ++j;
        Add(text.substr(i, j - i));
        if (j < text.size() && text[j] == u'\r') ++j;
        if (j < text.size() && text[j] == u'\n') ++j;
        i = j;
    }
}

String TStringList::DelimitedText() const
{
    String out;
    for (Integer i = 0; i < Count(); ++i) {
        const String& s = FItems[i].S;
        // A single empty string is quoted, since otherwise the result would look the same as that
        // of an empty list.
        bool quote = s.empty() && Count() == 1;
        // Outside strict mode blanks separate items as well, so a string that contains one needs
        // quotes.
        for (Char c : s)
            if (c == FQuoteChar || c == FDelimiter || (!FStrictDelimiter && c <= u' ')) quote = true;
        if (i) out += FDelimiter;
        out += quote ? QuotedStr(s, FQuoteChar) : s;
    }
    return out;
}

// Splits at the delimiter and, unless strict, also at any character up to the space: with a comma,
// "a b,c" gives three items. Quotes protect separators inside an item.
void TStringList::SetDelimitedText(const String& text)
{
    Clear();
    std::size_t i = 0, n = text.size();
    auto isSep = [&](Char c) { return c == FDelimiter || (!FStrictDelimiter && c <= u' '); };
    if (!FStrictDelimiter)
        while (i < n && text[i] <= u' ')
            ++i;
    while (i < n) {
        String item;
        if (text[i] == FQuoteChar) {
            ++i;
            while (i < n) {
                if (text[i] == FQuoteChar) {
                    // A doubled quote inside quotes stands for one quote character.
                    if (i + 1 < n && text[i + 1] == FQuoteChar) {
                        item += FQuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text directly after the closing quote still belongs to the item, so "a"b is read as
            // ab.
            while (i < n && !isSep(text[i]))
                item += text[i++];
        } else {
            while (i < n && !isSep(text[i]))
                item += text[i++];
        }
        Add(item);
        // Blanks around a delimiter are part of the same separation, so "a , b" gives two items.
        // The skip stops at the delimiter because that may itself be a blank, such as a tab.
        if (!FStrictDelimiter)
            while (i < n && text[i] <= u' ' && text[i] != FDelimiter)
                ++i;
        if (i < n && text[i] == FDelimiter) {
            ++i;
            // A delimiter at the very end is followed by one more, empty item: "a," gives "a" and
            // "".
            if (i == n) Add(String());
            if (!FStrictDelimiter)
                while (i < n && text[i] <= u' ')
                    ++i;
        }
    }
}

String TStringList::CommaText() const
{
    // DelimitedText reads its settings from fields, so a copy takes the comma settings and this
    // const list stays untouched.
    TStringList copy(*this);
    copy.FDelimiter = u',';
    copy.FQuoteChar = u'"';
    copy.FStrictDelimiter = false;
    return copy.DelimitedText();
}

void TStringList::SetCommaText(const String& text)
{
    // The parser takes its settings from the fields, so the list's own values are saved here and
    // put back after the call.
    Char d = FDelimiter, q = FQuoteChar;
    bool strict = FStrictDelimiter;
    FDelimiter = u',';
    FQuoteChar = u'"';
    FStrictDelimiter = false;
    SetDelimitedText(text);
    FDelimiter = d;
    FQuoteChar = q;
    FStrictDelimiter = strict;
}

// Loads from the current position to the end of the stream. A byte order mark overrides codePage
// and is skipped so that it doesn't land in the first string; without one, 0 means UTF-8.
void TStringList::LoadFromStream(TStream& s, LongWord codePage)
{
    Int64 left = s.GetSize() - s.GetPosition();
    TBytes b(static_cast<std::size_t>(std::max<Int64>(left, 0)));
    if (!b.empty()) s.ReadBuffer(b.data(), static_cast<Int64>(b.size()));
    std::size_t skip = 0;
    LongWord cp = codePage == 0 ? 65001 : codePage;
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        cp = 65001;
        skip = 3;
    } else if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        cp = 1200;
        skip = 2;
    } else if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        cp = 1201;
        skip = 2;
    }
    // Decoding comes before SetText clears the list, so a decoding error leaves the old contents
    // in place.
    SetText(DecodeText(b.data() + skip, b.size() - skip, cp));
}

// Writes no byte order mark, so a reader has to know the code page unless it is UTF-8.
void TStringList::SaveToStream(TStream& s, LongWord codePage) const
{
    TBytes b = EncodeText(Text(), codePage);
    if (!b.empty()) s.WriteBuffer(b.data(), static_cast<Int64>(b.size()));
}

void TStringList::LoadFromFile(const String& fileName, LongWord codePage)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f, codePage);
}

void TStringList::SaveToFile(const String& fileName, LongWord codePage) const
{
    TBytes b = EncodeText(Text(), codePage);
    WriteFileAtomic(fileName, b.data(), b.size());
}

std::vector<String> TStringList::ToVector() const
{
    std::vector<String> v;
    v.reserve(FItems.size());
    for (const auto& it : FItems)
        v.push_back(it.S);
    return v;
}

} // namespace kz
