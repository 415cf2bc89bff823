#pragma once
// Text between the program (UTF-8 bytes) and UNO (UTF-16), and the office's
// local UNO runtime.
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>
#include <string>
#include <string_view>

namespace velmora::calc {

// False when text is not valid UTF-8; out is then left alone.
bool FromUtf8(std::string_view text, rtl::OUString& out);

// Unchecked: invalid sequences become U+FFFD. For texts the program made.
rtl::OUString Utf16(std::string_view text);

std::string Utf8(const rtl::OUString& text);

// The process's UNO runtime, set up on first use and kept to the end: UNO
// objects may still be released while the program exits. Throws a UNO
// exception when the runtime cannot be set up.
css::uno::Reference<css::uno::XComponentContext> LocalContext();

// A path (absolute or relative to the working folder) as a file URL.
rtl::OUString FileUrl(const std::string& path);

}  // namespace velmora::calc
