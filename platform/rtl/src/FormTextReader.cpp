#include "ComponentAccess.h"

#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <algorithm>
#include <cstdlib>

namespace kz {

namespace {

// ---- Syntax ------------------------------------------------------------------------------------

enum class TokenKind
{
    End,
    Ident,
    Integer,
    Float,
    String,
    Symbol
};

struct Token
{
    TokenKind Kind = TokenKind::End;
    String Text; // identifier, or the decoded string
    Int64 Integer = 0;
    double Float = 0;
    Char Symbol = 0;
    int Line = 1;
};

[[noreturn]] void SyntaxError(const String& what, int line)
{
    throw EParserError(Format(u"%s on line %d", {what, line}));
}

bool IsLetter(Char c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool IsDigit(Char c)
{
    return c >= u'0' && c <= u'9';
}
int HexValue(Char c)
{
    return IsDigit(c)               ? c - u'0'
           : c >= u'A' && c <= u'F' ? c - u'A' + 10
           : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                    : -1;
}

class Lexer
{
public:
    explicit Lexer(const String& text) : FText(text) { Next(); }

    const Token& Current() const { return FToken; }
    bool IsSymbol(Char c) const { return FToken.Kind == TokenKind::Symbol && FToken.Symbol == c; }
    bool IsKeyword(const char16_t* word) const
    {
        return FToken.Kind == TokenKind::Ident && SameText(FToken.Text, word);
    }

    void Next()
    {
        SkipBlanks();
        FToken = Token();
        FToken.Line = FLine;
        if (FPos >= FText.size()) return;
        Char c = FText[FPos];
        if (IsLetter(c))
            ReadIdent();
        else if (IsDigit(c) || c == u'$' || ((c == u'-' || c == u'+') && IsDigit(Peek(1))))
            ReadNumber();
        else if (c == u'\'' || c == u'#')
            ReadString();
        else {
            FToken.Kind = TokenKind::Symbol;
            FToken.Symbol = c;
            ++FPos;
        }
    }

    // Called on the '{' symbol: the hex digits up to '}', then the token after it.
    TBytes ReadBinary()
    {
        int line = FToken.Line;
        TBytes bytes;
        int high = -1;
        for (;;) {
            SkipBlanks();
            if (FPos >= FText.size()) SyntaxError(u"Invalid binary value", line);
            Char c = FText[FPos++];
            if (c == u'}') break;
            int v = HexValue(c);
            if (v < 0) SyntaxError(u"Invalid binary value", FLine);
            if (high < 0) {
                high = v;
            } else {
                bytes.push_back(static_cast<Byte>(high << 4 | v));
                high = -1;
            }
        }
        if (high >= 0) SyntaxError(u"Invalid binary value", line);
        Next();
        return bytes;
    }

private:
    Char Peek(std::size_t ahead) const { return FPos + ahead < FText.size() ? FText[FPos + ahead] : Char(0); }

    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            Char c = FText[FPos];
            if (c == u'\n' || (c == u'\r' && Peek(1) != u'\n'))
                ++FLine;
            else if (c != u' ' && c != u'\t' && c != u'\r' && c != 0xFEFF)
                break;
            ++FPos;
        }
    }

    void ReadIdent()
    {
        std::size_t from = FPos;
        while (FPos < FText.size() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos])))
            ++FPos;
        FToken.Kind = TokenKind::Ident;
        FToken.Text = FText.substr(from, FPos - from);
    }

    void ReadNumber()
    {
        std::size_t from = FPos;
        if (FText[FPos] == u'$') {
            ++FPos;
            UInt64 v = 0;
            std::size_t digits = 0;
            for (; FPos < FText.size() && HexValue(FText[FPos]) >= 0; ++FPos, ++digits)
                v = v << 4 | static_cast<UInt64>(HexValue(FText[FPos]));
            if (digits == 0 || digits > 16) SyntaxError(u"Invalid number", FLine);
            FToken.Kind = TokenKind::Integer;
            FToken.Integer = static_cast<Int64>(v);
            return;
        }
        if (FText[FPos] == u'-' || FText[FPos] == u'+') ++FPos;
        auto digits = [&] {
            while (FPos < FText.size() && IsDigit(FText[FPos]))
                ++FPos;
        };
        digits();
        bool real = false;
        if (Peek(0) == u'.' && IsDigit(Peek(1))) {
            real = true;
            ++FPos;
            digits();
        }
        if (Peek(0) == u'e' || Peek(0) == u'E') {
            real = true;
            ++FPos;
            if (Peek(0) == u'-' || Peek(0) == u'+') ++FPos;
            if (!IsDigit(Peek(0))) SyntaxError(u"Invalid number", FLine);
            digits();
        }
        String text = FText.substr(from, FPos - from);
        // The frameworks mark single, currency and date values with a letter.
        if (real && (Peek(0) == u's' || Peek(0) == u'c' || Peek(0) == u'd')) ++FPos;
        if (FPos < FText.size() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos])))
            SyntaxError(u"Invalid number", FLine);
        if (real) {
            std::string ascii = ToUtf8(text);
            FToken.Kind = TokenKind::Float;
            FToken.Float = std::strtod(ascii.c_str(), nullptr);
        } else {
            if (!TryStrToInt64(text[0] == u'+' ? text.substr(1) : text, FToken.Integer))
                SyntaxError(u"Invalid number", FLine);
            FToken.Kind = TokenKind::Integer;
        }
    }

    // 'quoted' runs (with '' for a quote) and #nnn or #$hh characters, written without blanks.
    void ReadString()
    {
        FToken.Kind = TokenKind::String;
        for (;;) {
            Char c = Peek(0);
            if (c == u'\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size() || FText[FPos] == u'\r' || FText[FPos] == u'\n')
                        SyntaxError(u"Unterminated string", FLine);
                    Char d = FText[FPos++];
                    if (d == u'\'') {
                        if (Peek(0) != u'\'') break;
                        ++FPos;
                    }
                    FToken.Text += d;
                }
            } else if (c == u'#') {
                ++FPos;
                UInt64 code = 0;
                std::size_t digits = 0;
                bool hex = Peek(0) == u'$';
                if (hex) ++FPos;
                for (; FPos < FText.size() && (hex ? HexValue(FText[FPos]) >= 0 : IsDigit(FText[FPos])) &&
                       digits < 8;
                     ++FPos, ++digits)
                    code = code * (hex ? 16 : 10) + static_cast<UInt64>(HexValue(FText[FPos]));
                if (digits == 0 || code > 0x10FFFF) SyntaxError(u"Invalid string constant", FLine);
                if (code >= 0x10000) {
                    code -= 0x10000;
                    FToken.Text += static_cast<Char>(0xD800 + (code >> 10));
                    FToken.Text += static_cast<Char>(0xDC00 + (code & 0x3FF));
                } else {
                    FToken.Text += static_cast<Char>(code);
                }
            } else {
                break;
            }
        }
    }

    const String& FText;
    std::size_t FPos = 0;
    int FLine = 1;
    Token FToken;
};

struct TextValue
{
    enum class ValueKind
    {
        Integer,
        Float,
        String,
        Ident,
        Set,
        List,
        Binary
    };
    ValueKind Kind = ValueKind::Integer;
    Int64 Integer = 0;
    double Float = 0;
    String Text;               // string or identifier
    std::vector<String> Items; // set members or list strings
    TBytes Bytes;
};

struct TextProperty
{
    String Name; // dotted path
    TextValue Value;
    int Line = 0;
};

struct TextObject
{
    String Name;
    String ClassName;
    int Line = 0;
    std::vector<TextProperty> Properties;
    std::vector<TextObject> Children;
};

class Parser
{
public:
    explicit Parser(const String& text) : FLex(text) {}

    TextObject ParseForm()
    {
        TextObject root = ParseObject();
        if (FLex.Current().Kind != TokenKind::End) SyntaxError(u"End of file expected", FLex.Current().Line);
        return root;
    }

private:
    bool AtObject() const
    {
        return FLex.IsKeyword(u"object") || FLex.IsKeyword(u"inherited") || FLex.IsKeyword(u"inline");
    }

    String Ident()
    {
        if (FLex.Current().Kind != TokenKind::Ident) SyntaxError(u"Identifier expected", FLex.Current().Line);
        String s = FLex.Current().Text;
        FLex.Next();
        return s;
    }

    String DottedIdent()
    {
        String s = Ident();
        while (FLex.IsSymbol(u'.')) {
            FLex.Next();
            s += u"." + Ident();
        }
        return s;
    }

    void Expect(Char symbol)
    {
        if (!FLex.IsSymbol(symbol))
            SyntaxError(Format(u"'%s' expected", {String(1, symbol)}), FLex.Current().Line);
        FLex.Next();
    }

    TextObject ParseObject()
    {
        TextObject o;
        o.Line = FLex.Current().Line;
        if (!AtObject()) SyntaxError(u"'object' expected", o.Line);
        FLex.Next();
        String first = Ident();
        if (FLex.IsSymbol(u':')) {
            FLex.Next();
            o.Name = first;
            o.ClassName = Ident();
        } else {
            o.ClassName = first;
        }
        if (FLex.IsSymbol(u'[')) { // the position of an inherited child
            FLex.Next();
            if (FLex.Current().Kind != TokenKind::Integer)
                SyntaxError(u"Number expected", FLex.Current().Line);
            FLex.Next();
            Expect(u']');
        }
        while (FLex.Current().Kind == TokenKind::Ident && !AtObject() && !FLex.IsKeyword(u"end")) {
            TextProperty p;
            p.Line = FLex.Current().Line;
            p.Name = DottedIdent();
            Expect(u'=');
            p.Value = ParseValue();
            o.Properties.push_back(std::move(p));
        }
        while (AtObject())
            o.Children.push_back(ParseObject());
        if (!FLex.IsKeyword(u"end")) SyntaxError(u"'end' expected", FLex.Current().Line);
        FLex.Next();
        return o;
    }

    String StringExpression()
    {
        if (FLex.Current().Kind != TokenKind::String) SyntaxError(u"String expected", FLex.Current().Line);
        String s = FLex.Current().Text;
        FLex.Next();
        while (FLex.IsSymbol(u'+')) {
            FLex.Next();
            if (FLex.Current().Kind != TokenKind::String)
                SyntaxError(u"String expected", FLex.Current().Line);
            s += FLex.Current().Text;
            FLex.Next();
        }
        return s;
    }

    TextValue ParseValue()
    {
        TextValue v;
        const Token& t = FLex.Current();
        switch (t.Kind) {
        case TokenKind::Integer:
            v.Kind = TextValue::ValueKind::Integer;
            v.Integer = t.Integer;
            FLex.Next();
            return v;
        case TokenKind::Float:
            v.Kind = TextValue::ValueKind::Float;
            v.Float = t.Float;
            FLex.Next();
            return v;
        case TokenKind::String:
            v.Kind = TextValue::ValueKind::String;
            v.Text = StringExpression();
            return v;
        case TokenKind::Ident:
            v.Kind = TextValue::ValueKind::Ident;
            v.Text = DottedIdent();
            return v;
        default:
            break;
        }
        if (FLex.IsSymbol(u'[')) {
            v.Kind = TextValue::ValueKind::Set;
            FLex.Next();
            if (!FLex.IsSymbol(u']')) {
                v.Items.push_back(Ident());
                while (FLex.IsSymbol(u',')) {
                    FLex.Next();
                    v.Items.push_back(Ident());
                }
            }
            Expect(u']');
        } else if (FLex.IsSymbol(u'(')) {
            v.Kind = TextValue::ValueKind::List;
            FLex.Next();
            while (!FLex.IsSymbol(u')'))
                v.Items.push_back(StringExpression());
            FLex.Next();
        } else if (FLex.IsSymbol(u'{')) {
            v.Kind = TextValue::ValueKind::Binary;
            v.Bytes = FLex.ReadBinary();
        } else {
            SyntaxError(u"Property value expected", t.Line);
        }
        return v;
    }

    Lexer FLex;
};

// ---- Applying a parsed form --------------------------------------------------------------------

[[noreturn]] void InvalidValue()
{
    throw EReadError(u"Invalid property value");
}

// The registered class that an object of the form names, and that the reader can make.
const TClassInfo& FormClass(const TextObject& node, const TClassInfo* context = nullptr)
{
    const TClassInfo* info = context ? GetClass(node.ClassName, *context) : GetClass(node.ClassName);
    if (!info) throw EClassNotFound(Format(u"Class %s not found on line %d", {node.ClassName, node.Line}));
    if (!info->CanCreate())
        throw EReadError(
            Format(u"Cannot create an instance of class %s on line %d", {node.ClassName, node.Line}));
    return *info;
}

struct Fixup
{
    TPersistent* Target;
    const TPropertyInfo* Row;
    TComponent* Component; // the component whose property it is, for messages
    String PropertyName;
    String Reference; // a component path, or a method of the root for an event
    int Line;
};

class FormLoader
{
public:
    FormLoader(TComponent& root, bool rootIsNew) : FRoot(root), FRootIsNew(rootIsNew) {}

    void Run(const TextObject& form)
    {
        try {
            FRoot.SetName(form.Name);
            ReadObject(form, FRoot);
            ResolveFixups();
        } catch (...) {
            Undo();
            throw;
        }
        for (TComponent* c : FRead)
            TComponentAccess::State(*c).Exclude(TComponentStateItem::csReading);
        struct ClearLoading
        {
            std::vector<TComponent*>& Read;
            ~ClearLoading()
            {
                for (TComponent* c : Read)
                    TComponentAccess::State(*c).Exclude(TComponentStateItem::csLoading);
            }
        } clear{FRead};
        for (TComponent* c : FRead)
            TComponentAccess::Loaded(*c);
    }

private:
    void ReadObject(const TextObject& node, TComponent& c)
    {
        TComponentState& state = TComponentAccess::State(c);
        state.Include(TComponentStateItem::csLoading);
        state.Include(TComponentStateItem::csReading);
        FRead.push_back(&c);
        for (const TextProperty& p : node.Properties)
            ReadProperty(c, p);
        for (const TextObject& childNode : node.Children) {
            TComponent& child = FindOrCreate(childNode);
            child.SetParentComponent(&c);
            ReadObject(childNode, child);
        }
    }

    TComponent& FindOrCreate(const TextObject& node)
    {
        TComponent* existing = FRoot.FindComponent(node.Name);
        if (existing && std::find(FCreated.begin(), FCreated.end(), existing) == FCreated.end())
            return *existing;
        const TClassInfo& info = FormClass(node, &FRoot.ClassInfo());
        TComponent& child = info.CreateComponent(FRoot);
        FCreated.push_back(&child);
        try {
            child.SetName(node.Name);
        } catch (Exception& e) {
            e.SetMessage(Format(u"%s on line %d", {e.Message(), node.Line}));
            throw;
        }
        return child;
    }

    static String DisplayName(const TComponent& c)
    {
        return c.GetName().empty() ? c.ClassName() : c.GetName();
    }

    static void AddContext(Exception& e, const TComponent& c, const String& property, int line)
    {
        e.SetMessage(
            Format(u"Error reading %s.%s on line %d: %s", {DisplayName(c), property, line, e.Message()}));
    }

    void ReadProperty(TComponent& c, const TextProperty& p)
    {
        try {
            auto [target, row] = Resolve(c, p.Name);
            Apply(*target, *row, c, p);
        } catch (Exception& e) {
            AddContext(e, c, p.Name, p.Line);
            throw;
        }
    }

    // The object and row that a dotted path names: Options.Silent, Lines.Strings.
    static std::pair<TPersistent*, const TPropertyInfo*> Resolve(TPersistent& start, const String& path)
    {
        std::vector<String> parts = SplitString(path, u'.');
        TPersistent* target = &start;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const TPropertyInfo* row = target->ClassInfo().FindProperty(parts[i]);
            bool last = i + 1 == parts.size();
            if (row && last && row->Kind() != TPropertyKind::pkPersistent) return {target, row};
            if (row && row->Kind() == TPropertyKind::pkStrings && i + 2 == parts.size() &&
                SameText(parts[i + 1], u"Strings"))
                return {target, row};
            if (!row || last || row->Kind() != TPropertyKind::pkPersistent) break;
            target = std::get<TPersistent*>(row->GetValue(*target));
            if (!target) break;
        }
        throw EReadError(Format(u"Property %s does not exist", {path}));
    }

    void Apply(TPersistent& target, const TPropertyInfo& row, TComponent& owner, const TextProperty& p)
    {
        using K = TextValue::ValueKind;
        const TextValue& v = p.Value;
        auto require = [&](bool ok) {
            if (!ok) InvalidValue();
        };
        switch (row.Kind()) {
        case TPropertyKind::pkInteger:
            require(v.Kind == K::Integer && v.Integer >= INT32_MIN && v.Integer <= INT32_MAX);
            row.SetValue(target, v.Integer);
            break;
        case TPropertyKind::pkInt64:
            require(v.Kind == K::Integer);
            row.SetValue(target, v.Integer);
            break;
        case TPropertyKind::pkBoolean:
            require(v.Kind == K::Ident && (SameText(v.Text, u"True") || SameText(v.Text, u"False")));
            row.SetValue(target, Int64(SameText(v.Text, u"True")));
            break;
        case TPropertyKind::pkEnumeration: {
            require(v.Kind == K::Ident && row.Enumeration());
            int ordinal = row.Enumeration()->IndexOf(v.Text);
            require(ordinal >= 0);
            row.SetValue(target, Int64(ordinal));
            break;
        }
        case TPropertyKind::pkSet: {
            require(v.Kind == K::Set && row.Enumeration());
            UInt64 bits = 0;
            for (const String& member : v.Items) {
                int ordinal = row.Enumeration()->IndexOf(member);
                require(ordinal >= 0 && ordinal < 64);
                bits |= UInt64(1) << ordinal;
            }
            row.SetValue(target, static_cast<Int64>(bits));
            break;
        }
        case TPropertyKind::pkString:
            require(v.Kind == K::String);
            row.SetValue(target, v.Text);
            break;
        case TPropertyKind::pkFloat:
            require(v.Kind == K::Float || v.Kind == K::Integer);
            row.SetValue(target, v.Kind == K::Float ? v.Float : static_cast<double>(v.Integer));
            break;
        case TPropertyKind::pkComponent:
            require(v.Kind == K::Ident);
            if (SameText(v.Text, u"nil"))
                row.SetValue(target, static_cast<TComponent*>(nullptr));
            else
                FFixups.push_back({&target, &row, &owner, p.Name, v.Text, p.Line});
            break;
        case TPropertyKind::pkEvent:
            require(v.Kind == K::Ident && v.Text.find(u'.') == String::npos);
            if (SameText(v.Text, u"nil"))
                row.SetValue(target, TMethodValue());
            else
                FFixups.push_back({&target, &row, &owner, p.Name, v.Text, p.Line});
            break;
        case TPropertyKind::pkStrings:
            require(v.Kind == K::List);
            row.SetValue(target, v.Items);
            break;
        case TPropertyKind::pkBinary:
            require(v.Kind == K::Binary);
            row.SetValue(target, v.Bytes);
            break;
        case TPropertyKind::pkPersistent:
            InvalidValue();
        }
    }

    TComponent* FindReference(const String& reference) const
    {
        std::vector<String> parts = SplitString(reference, u'.');
        TComponent* c = SameText(parts[0], FRoot.GetName()) ? &FRoot : FRoot.FindComponent(parts[0]);
        for (std::size_t i = 1; c && i < parts.size(); ++i)
            c = c->FindComponent(parts[i]);
        return c;
    }

    void ResolveFixups()
    {
        for (const Fixup& f : FFixups) {
            try {
                if (f.Row->Kind() == TPropertyKind::pkEvent) {
                    const TMethodHandler* method = FRoot.FindMethod(f.Reference);
                    if (!method) throw EReadError(Format(u"Method '%s' not found", {f.Reference}));
                    f.Row->SetValue(*f.Target, TMethodValue{FRoot.MethodName(f.Reference), *method});
                    continue;
                }
                TComponent* c = FindReference(f.Reference);
                if (!c) throw EReadError(Format(u"No component named %s", {f.Reference}));
                f.Row->SetValue(*f.Target, c);
            } catch (Exception& e) {
                AddContext(e, *f.Component, f.PropertyName, f.Line);
                throw;
            }
        }
    }

    // After a failure: nothing stays marked, and what this read made goes again.
    void Undo()
    {
        for (TComponent* c : FRead) {
            TComponentAccess::State(*c).Exclude(TComponentStateItem::csReading);
            TComponentAccess::State(*c).Exclude(TComponentStateItem::csLoading);
        }
        if (FRootIsNew) return; // the caller frees the root and with it everything
        for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
            delete *it;
    }

    TComponent& FRoot;
    bool FRootIsNew;
    std::vector<TComponent*> FRead;
    std::vector<TComponent*> FCreated;
    std::vector<Fixup> FFixups;
};

String StreamText(TStream& stream)
{
    Int64 left = stream.GetSize() - stream.GetPosition();
    TBytes bytes = stream.ReadBytesExact(std::max<Int64>(left, 0));
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return DecodeText(bytes.data() + 2, bytes.size() - 2, 1200);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return FromUtf8(text);
}

} // namespace

void ReadComponentText(const String& text, TComponent& root)
{
    TextObject form = Parser(text).ParseForm();
    FormLoader(root, false).Run(form);
}

std::unique_ptr<TComponent> ReadComponentText(const String& text)
{
    TextObject form = Parser(text).ParseForm();
    std::unique_ptr<TComponent> root = FormClass(form).CreateComponent();
    FormLoader(*root, true).Run(form);
    return root;
}

void ReadComponentText(TStream& stream, TComponent& root)
{
    ReadComponentText(StreamText(stream), root);
}

std::unique_ptr<TComponent> ReadComponentText(TStream& stream)
{
    return ReadComponentText(StreamText(stream));
}

} // namespace kz
