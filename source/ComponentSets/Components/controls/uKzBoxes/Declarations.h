// The box routines that both faces declare alike; included inside a face's namespace.
// (No include guard: each face header includes it once in its own namespace.)

/// The system's button result (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No; 0 when
/// no box could be shown). `timeout` in ms, 0 = none. A caption of blanks shows the application's
/// title. Runs on the calling thread, which it blocks until the box closes.
Integer KzMsgBox(const String& text, const TKzButtons& buttons, LongWord timeout, const String& caption);

void KzMsgBoxInfo(const String& text, const String& caption);
void KzMsgBoxInfo(const String& text, LongWord timeout, const String& caption);
void KzMsgBoxError(const String& text, const String& caption);
void KzMsgBoxError(const String& text, LongWord timeout, const String& caption);
void KzMsgBoxWarning(const String& text, const String& caption);
void KzMsgBoxWarning(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxYesNo(const String& text, const String& caption);
Integer KzMsgBoxYesNo(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxYesNoCancel(const String& text, const String& caption);
Integer KzMsgBoxYesNoCancel(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxRetryCancel(const String& text, const String& caption);
Integer KzMsgBoxRetryCancel(const String& text, LongWord timeout, const String& caption);
Integer KzMsgBoxAbortRetryIgnore(const String& text, const String& caption);
Integer KzMsgBoxAbortRetryIgnore(const String& text, LongWord timeout, const String& caption);
