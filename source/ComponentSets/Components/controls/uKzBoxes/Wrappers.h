// The fourteen fixed-set boxes; included inside a face's namespace, after its KzMsgBox.
// (No include guard: each face includes it once in its own namespace.)

void KzMsgBoxInfo(const String& text, const String& caption)
{
    KzMsgBoxInfo(text, 0, caption);
}
void KzMsgBoxInfo(const String& text, LongWord timeout, const String& caption)
{
    KzMsgBox(text, {bOK, bIconInformation}, timeout, caption);
}
void KzMsgBoxError(const String& text, const String& caption)
{
    KzMsgBoxError(text, 0, caption);
}
void KzMsgBoxError(const String& text, LongWord timeout, const String& caption)
{
    KzMsgBox(text, {bOK, bIconError}, timeout, caption);
}
void KzMsgBoxWarning(const String& text, const String& caption)
{
    KzMsgBoxWarning(text, 0, caption);
}
void KzMsgBoxWarning(const String& text, LongWord timeout, const String& caption)
{
    KzMsgBox(text, {bOK, bIconExclamation}, timeout, caption);
}
Integer KzMsgBoxYesNo(const String& text, const String& caption)
{
    return KzMsgBoxYesNo(text, 0, caption);
}
Integer KzMsgBoxYesNo(const String& text, LongWord timeout, const String& caption)
{
    return KzMsgBox(text, {bYes, bNo, bIconQuestion}, timeout, caption);
}
Integer KzMsgBoxYesNoCancel(const String& text, const String& caption)
{
    return KzMsgBoxYesNoCancel(text, 0, caption);
}
Integer KzMsgBoxYesNoCancel(const String& text, LongWord timeout, const String& caption)
{
    return KzMsgBox(text, {bCancel, bYes, bNo, bIconQuestion}, timeout, caption);
}
Integer KzMsgBoxRetryCancel(const String& text, const String& caption)
{
    return KzMsgBoxRetryCancel(text, 0, caption);
}
Integer KzMsgBoxRetryCancel(const String& text, LongWord timeout, const String& caption)
{
    return KzMsgBox(text, {bCancel, bRetry, bIconQuestion}, timeout, caption);
}
Integer KzMsgBoxAbortRetryIgnore(const String& text, const String& caption)
{
    return KzMsgBoxAbortRetryIgnore(text, 0, caption);
}
Integer KzMsgBoxAbortRetryIgnore(const String& text, LongWord timeout, const String& caption)
{
    return KzMsgBox(text, {bAbort, bRetry, bIgnore, bIconQuestion}, timeout, caption);
}

namespace {
// The yes/no question that the base library asks through this face.
bool AskYesNo(const String& text, const String& caption)
{
    return KzMsgBox(text, {bYes, bNo, bIconQuestion}, 0, caption) == desktop::IDYES;
}
} // namespace
