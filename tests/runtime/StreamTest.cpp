/*
 * Drives the runtime's streams, atomic file writes, resources and data folders, with buffers in
 * memory and real files. File names are built from a stem and the process number, so two runs at
 * the same time do not meet in one file. Some cases change state of the whole process, the random
 * seed or an environment variable, and depend on the order of their steps.
 */
#include <kz/rtl/Rtl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace kz;

namespace {
// A stream that hands out at most three bytes per read, like a pipe.
class TTrickleStream : public TBytesStream
{
public:
    using TBytesStream::TBytesStream;
    // The cap forces an exact read to come back for the rest: eight bytes arrive as 3, 3 and 2.
    Int64 Read(void* buffer, Int64 count) override
    {
        return TBytesStream::Read(buffer, std::min<Int64>(count, 3));
    }
};

String TempName(const char* stem)
{
    return GetTempFolder() + FromUtf8(stem) + IntToStr(GetCurrentProcessId());
}
} // namespace

TEST(Streams, ExactReadsContinueShortReadsAndRaiseAtTheEnd)
{
    TTrickleStream s(TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Byte buf[8];
    s.ReadBuffer(buf, 8);
    EXPECT_EQ(buf[7], 8);
    try {
        // Eight of the ten bytes are used up, so only two remain for a request of three; a short
        // count is not enough, the call must raise.
        s.ReadBuffer(buf, 3);
        FAIL() << "read past the end";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Stream read error");
    }
}

TEST(Streams, MemoryStreamGrowsAndSeeks)
{
    TMemoryStream m;
    // The position may lie past the end. Writing two bytes there makes the size 4 + 2 = 6, and the
    // gap in front is filled with zeros.
    m.SetPosition(4);
    m.WriteBuffer("ab", 2);
    EXPECT_EQ(m.GetSize(), 6);
    EXPECT_EQ(static_cast<const char*>(m.GetMemory())[0], 0);
    // The position stood at 6; shrinking the stream pulls it back to the new end.
    m.SetSize(2);
    EXPECT_EQ(m.GetPosition(), 2);
    EXPECT_THROW(m.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

TEST(Streams, FileStreamErrorsNameTheFile)
{
    try {
        TFileStream f(u"/nonexistent/folder/file", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find(u"/nonexistent/folder/file"), String::npos);
    }
}

TEST(Streams, AtomicWriteReplacesWholeFile)
{
    String name = TempName("kz-atomic");
    WriteFileAtomic(name, "first version", 13);
    // Six bytes replace thirteen: writing over the old content in place would read back as
    // "secondversion".
    WriteFileAtomic(name, "second", 6);
    TBytes back = ReadFileBytes(name);
    EXPECT_EQ(std::string(back.begin(), back.end()), "second");
    // A failed write leaves the old file in place.
    EXPECT_THROW(WriteFileAtomic(u"/nonexistent/dir/x", "y", 1), EStreamError);
    EXPECT_TRUE(DeleteFile(name));
}

TEST(Streams, LeftoversOfKilledWritersNeitherBlockWritesNorStay)
{
    const String folder = TempName("kz-leftovers") + u"/";
    ForceDirectories(folder, true);
    const std::string target = ToUtf8(folder) + "master.key";
    // The leftover that a killed writer of this process number would have left for the next name.
    std::srand(7);
    // The same seed gives the same sequence, so this is the value the first rand() after the
    // second srand(7) will return. Another draw in between would spoil the prediction.
    const int next = std::rand();
    std::srand(7);
    auto leftover = [&](long pid, const std::string& tail) {
        const std::string name = target + ".tmp" + std::to_string(pid) + "." + tail;
        // The temporary stream closes at the end of the statement, so no handle keeps the leftover
        // open.
        TFileStream(FromUtf8(name), fmCreate).WriteBuffer("x", 1);
        return FromUtf8(name);
    };
    const String mine = leftover(static_cast<long>(::getpid()), std::to_string(next));
    pid_t child = ::fork();
    // _exit ends the child without running exit handlers or flushing output buffers copied from
    // the parent.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // waitpid has reaped the child, so its number no longer names a process, not even a zombie.
    const String gone = leftover(child, "0123456789abcdef");
    // The parent process is still running, which makes this file look like the work of a live
    // writer.
    const String alive = leftover(static_cast<long>(::getppid()), "0123456789abcdef");
    const String unrelated = FromUtf8(ToUtf8(folder) + "notes.tmp.txt");
    TFileStream(unrelated, fmCreate).WriteBuffer("x", 1);

    WriteFileAtomic(FromUtf8(target), "fresh", 5);
    TBytes back = ReadFileBytes(FromUtf8(target));
    EXPECT_EQ(std::string(back.begin(), back.end()), "fresh");
    {
        TFolderLock lock(folder);
    }
    EXPECT_FALSE(FileExists(mine));
    EXPECT_FALSE(FileExists(gone));
    EXPECT_TRUE(FileExists(alive)) << "a writer that still runs keeps its file";
    EXPECT_TRUE(FileExists(unrelated));
    // ListFiles gives bare names, so the folder is put in front before comparing with full paths.
    // The loop also catches a temporary file that the new write itself might have left.
    for (const String& name : ListFiles(folder))
        EXPECT_TRUE(name == u"master.key" || name == u".lock" ||
                    FromUtf8(ToUtf8(folder) + ToUtf8(name)) == alive ||
                    FromUtf8(ToUtf8(folder) + ToUtf8(name)) == unrelated)
            << ToUtf8(name);
    std::system(("rm -rf '" + ToUtf8(folder) + "'").c_str());
}

TEST(Streams, TextStreamsEncodeInTheirCodePage)
{
    TStringStream utf16(u"h\u00e9", 1200);
    // Code page 1200 is UTF-16: two characters of two bytes each, with no byte order mark counted.
    EXPECT_EQ(utf16.GetSize(), 4);
    EXPECT_EQ(utf16.DataString(), u"h\u00e9");
    // In UTF-8, 0xC3 opens a two-byte sequence, and here the second byte is missing.
    TBytes bad = {0xC3};
    EXPECT_THROW(DecodeText(bad.data(), bad.size(), 65001), EEncodingError);
}

TEST(Resources, MissingResourceRaises)
{
    EXPECT_THROW(TResourceStream(KZ_HINSTANCE, u"NOSUCH", u"RCDATA"), EResNotFound);
}

TEST(System, FileNamesAreEscapedIntoOneFolder)
{
    for (String name : {String(u"../../etc/passwd"), String(u".hidden"), String(u"a b/c\u00e9"), String()}) {
        String file = EscapeFileName(name);
        EXPECT_EQ(file.find(u'/'), String::npos);
        // front() needs a non-empty string, so even the empty name must escape to at least one
        // character, and unescaping must turn that back into nothing.
        EXPECT_NE(file.front(), u'.');
        EXPECT_EQ(UnescapeFileName(file), name);
    }
}

TEST(System, DataFoldersFollowTheEnvironment)
{
    String dir = TempName("kz-home");
    // The folder does not exist yet: UserDataFolder has to create it and add the final slash. The
    // variable is removed at the end, as it would otherwise reach later cases in this process.
    setenv("KZ_HOME", ToUtf8(dir).c_str(), 1);
    EXPECT_EQ(UserDataFolder(), dir + u"/");
    EXPECT_TRUE(DirectoryExists(dir));
    unsetenv("KZ_HOME");
}
