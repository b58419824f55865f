#include "../uKzCertStore.h"

namespace kz::capi {

namespace {

String Trim(const String& s)
{
    std::size_t first = s.find_first_not_of(u" \t");
    if (first == String::npos) return String();
    return s.substr(first, s.find_last_not_of(u" \t") - first + 1);
}

/// The quoted value that starts at `open` (the opening quote) with doubled quotes undone; `close`
/// receives the position of the closing quote (the end of the text when it is missing).
String QuotedValue(const String& s, std::size_t open, std::size_t& close)
{
    String value;
    std::size_t i = open + 1;
    while (i < s.size()) {
        if (s[i] == u'"') {
            if (i + 1 < s.size() && s[i + 1] == u'"') {
                value += u'"';
                i += 2;
                continue;
            }
            break;
        }
        value += s[i++];
    }
    close = i;
    return value;
}

} // namespace

TKzRDNStrings::TKzRDNStrings(const String& AValue)
{
    String s = AValue;
    std::size_t p = s.find(u'=');
    while (p != String::npos) {
        String line;
        if (p + 1 < s.size() && s[p + 1] == u'"') {
            std::size_t close = 0;
            line = s.substr(0, p + 1) + QuotedValue(s, p + 1, close);
            s = close + 2 <= s.size() ? Trim(s.substr(close + 2)) : String();
        } else {
            std::size_t c = s.find(u',');
            line = s.substr(0, c);
            s = c == String::npos ? String() : Trim(s.substr(c + 1));
        }
        FValues.Add(line);
        p = s.find(u'=');
    }
}

void TKzRDNStrings::Assign(const TKzRDNStrings& Source)
{
    FValues.Clear();
    FValues.AddStrings(Source.FValues);
}

String TKzRDNStrings::GetValue(const String& Name) const
{
    for (Integer i = 0; i < FValues.Count(); ++i) {
        const String& line = FValues[i];
        std::size_t eq = line.find(u'=');
        if (eq != String::npos && KzSameText(line.substr(0, eq), Name)) return line.substr(eq + 1);
    }
    return String();
}

String TKzRDNStrings::AsDistinguishedName() const
{
    String text;
    for (Integer i = 0; i < FValues.Count(); ++i) {
        const String& line = FValues[i];
        std::size_t eq = line.find(u'=');
        if (i > 0) text += u", ";
        text += eq == String::npos ? String() : line.substr(eq + 1);
    }
    return text;
}

String TKzRDNStrings::AsRDN() const
{
    String text;
    for (Integer i = FValues.Count() - 1; i >= 0; --i) {
        const String& line = FValues[i];
        std::size_t eq = line.find(u'=');
        String name = line.substr(0, eq);
        String value = eq == String::npos ? String() : line.substr(eq + 1);
        String quoted;
        for (char16_t c : value) {
            quoted += c;
            if (c == u'"') quoted += u'"';
        }
        if (!text.empty()) text += u", ";
        text += name + u"=\"" + quoted + u"\"";
    }
    return text;
}

String TKzRDNStrings::Text() const
{
    String text;
    for (Integer i = 0; i < FValues.Count(); ++i)
        text += FValues[i] + u"\r\n";
    return text;
}

} // namespace kz::capi
