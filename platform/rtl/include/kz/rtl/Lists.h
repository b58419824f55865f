#pragma once
// Lists with the frameworks' index checks: TList<T>, TObjectList<T> and TStringList.
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Streams.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace kz {

/// A list of values; an index out of range raises EListError "List index out of bounds (%d)".
template <class T>
class TList
{
public:
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    const T& operator[](Integer i) const { return FItems[Check(i)]; }
    T& operator[](Integer i) { return FItems[Check(i)]; }
    const T& GetItem(Integer i) const { return (*this)[i]; }
    Integer Add(T item)
    {
        FItems.push_back(std::move(item));
        return Count() - 1;
    }
    void Insert(Integer i, T item)
    {
        if (i < 0 || i > Count()) RaiseListIndexError(i);
        FItems.insert(FItems.begin() + i, std::move(item));
    }
    void Delete(Integer i) { FItems.erase(FItems.begin() + Check(i)); }
    Integer IndexOf(const T& item) const
    {
        auto it = std::find(FItems.begin(), FItems.end(), item);
        return it == FItems.end() ? -1 : static_cast<Integer>(it - FItems.begin());
    }
    Integer Remove(const T& item)
    {
        Integer i = IndexOf(item);
        if (i >= 0) Delete(i);
        return i;
    }
    void Clear() { FItems.clear(); }
    T Extract(Integer i)
    {
        T item = std::move(FItems[Check(i)]);
        FItems.erase(FItems.begin() + i);
        return item;
    }
    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::size_t Check(Integer i) const
    {
        if (i < 0 || i >= Count()) RaiseListIndexError(i);
        return static_cast<std::size_t>(i);
    }
    std::vector<T> FItems;
};

/// A list that owns its objects and frees them from the last to the first.
template <class T>
class TObjectList
{
public:
    TObjectList() = default;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    ~TObjectList() { Clear(); }
    Integer Count() const { return FItems.Count(); }
    T* operator[](Integer i) const { return FItems[i]; }
    T* GetItem(Integer i) const { return FItems[i]; }
    Integer Add(std::unique_ptr<T> item) { return FItems.Add(item.release()); }
    void Delete(Integer i) { delete FItems.Extract(i); }
    std::unique_ptr<T> Extract(Integer i) { return std::unique_ptr<T>(FItems.Extract(i)); }
    Integer IndexOf(const T* item) const { return FItems.IndexOf(const_cast<T*>(item)); }
    void Clear()
    {
        while (FItems.Count() > 0)
            Delete(FItems.Count() - 1);
    }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    TList<T*> FItems;
};

enum class TDuplicates
{
    dupIgnore,
    dupAccept,
    dupError
};

/// A list of strings, each with an optional object pointer that the list does not own
/// (unless OwnsObjects is set). Sorted lists keep their order and search by halves.
class KZ_EXPORT TStringList : public TObject
{
public:
    TStringList();
    ~TStringList() override;
    TStringList(const TStringList& o);
    TStringList& operator=(const TStringList& o);

    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    const String& operator[](Integer i) const { return Get(i); }
    const String& Get(Integer i) const;
    const String& Strings(Integer i) const { return Get(i); }
    void Put(Integer i, const String& s);
    TObject* Objects(Integer i) const;
    void PutObject(Integer i, TObject* o);

    Integer Add(const String& s);
    Integer AddObject(const String& s, TObject* o);
    void Insert(Integer i, const String& s);
    void InsertObject(Integer i, const String& s, TObject* o);
    void Delete(Integer i);
    void Clear();
    void Assign(const TStringList& o);
    void AddStrings(const TStringList& o);
    void Exchange(Integer a, Integer b);
    void Move(Integer from, Integer to);

    /// Exact match (per CaseSensitive), -1 when absent.
    Integer IndexOf(const String& s) const;
    Integer IndexOfName(const String& name) const;
    Integer IndexOfObject(const TObject* o) const;
    /// On a sorted list: true and the index when found, else false and the insertion index.
    bool Find(const String& s, Integer& index) const;
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, Integer, Integer)>& compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool v);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool v);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates d) { FDuplicates = d; }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool v) { FOwnsObjects = v; }

    /// name=value lines.
    String Names(Integer i) const;
    String ValueFromIndex(Integer i) const;
    String Values(const String& name) const;
    void SetValue(const String& name, const String& value);
    Char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(Char c) { FNameValueSeparator = c; }

    /// Lines joined with LineBreak after each one (CR LF by default).
    String Text() const;
    void SetText(const String& text);
    const String& LineBreak() const { return FLineBreak; }
    void SetLineBreak(const String& lb) { FLineBreak = lb; }
    /// Items joined by Delimiter; items with blanks, quotes or delimiters are quoted with
    /// QuoteChar (doubled inside). StrictDelimiter off also splits at blanks when reading.
    String DelimitedText() const;
    void SetDelimitedText(const String& text);
    String CommaText() const;
    void SetCommaText(const String& text);
    Char Delimiter() const { return FDelimiter; }
    void SetDelimiter(Char c) { FDelimiter = c; }
    Char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(Char c) { FQuoteChar = c; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool v) { FStrictDelimiter = v; }

    /// Reads all lines; text with a byte-order mark is read in its encoding, without one in
    /// `codePage` (0: ANSI, UTF-8 here).
    void LoadFromStream(TStream& s, LongWord codePage = 0);
    void SaveToStream(TStream& s, LongWord codePage = 65001) const;
    void LoadFromFile(const String& fileName, LongWord codePage = 0);
    void SaveToFile(const String& fileName, LongWord codePage = 65001) const;

    std::vector<String> ToVector() const;

private:
    struct Item
    {
        String S;
        TObject* O = nullptr;
    };
    int Compare(const String& a, const String& b) const;
    std::size_t Check(Integer i) const;
    void FreeObject(TObject* o);
    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    bool FStrictDelimiter = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    Char FNameValueSeparator = u'=';
    Char FDelimiter = u',';
    Char FQuoteChar = u'"';
    String FLineBreak = u"\r\n";
};

} // namespace kz
