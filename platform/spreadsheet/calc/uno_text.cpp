/*
 * Converts text between UTF-8 and the office's UTF-16 strings, builds file URLs on top of that,
 * and sets up the UNO runtime once per process. FromUtf8 rejects malformed input, while Utf16
 * substitutes for it. The runtime's context is shared by all callers behind a mutex.
 */
#include "platform/spreadsheet/calc/uno_text.h"

#include <rtl/textcvt.h>

#include <cppuhelper/bootstrap.hxx>
#include <filesystem>
#include <mutex>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

namespace velmora::calc {

bool FromUtf8(std::string_view text, rtl::OUString& out) {
  rtl_uString* converted = nullptr;
  const sal_uInt32 strict = RTL_TEXTTOUNICODE_FLAGS_UNDEFINED_ERROR |
                            RTL_TEXTTOUNICODE_FLAGS_MBUNDEFINED_ERROR |
                            RTL_TEXTTOUNICODE_FLAGS_INVALID_ERROR;
  bool ok = rtl_convertStringToUString(&converted, text.data(), static_cast<sal_Int32>(text.size()),
                                       RTL_TEXTENCODING_UTF8, strict);
  // SAL_NO_ACQUIRE hands the existing reference to out, so only a failed conversion has to release
  // it here.
  if (ok)
    out = rtl::OUString(converted, SAL_NO_ACQUIRE);
  else if (converted != nullptr)
    rtl_uString_release(converted);
  return ok;
}

rtl::OUString Utf16(std::string_view text) {
  return rtl::OStringToOUString(rtl::OString(text.data(), static_cast<sal_Int32>(text.size())),
                                RTL_TEXTENCODING_UTF8);
}

std::string Utf8(const rtl::OUString& text) {
  rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
  // Passing the length keeps embedded null characters.
  return std::string(bytes.getStr(), bytes.getLength());
}

css::uno::Reference<css::uno::XComponentContext> LocalContext() {
  static std::mutex mutex;
  // A plain pointer, since a static Reference would release the context at exit.
  static css::uno::XComponentContext* context = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (context == nullptr) {
    // Without this the first office call crashes: the runtime finds its
    // type libraries and services through the office's fundamentalrc.
    rtl::Bootstrap::set("URE_BOOTSTRAP",
                        "vnd.sun.star.pathname:" VELMORA_LO_PROGRAM_DIR "/fundamentalrc");
    // If this throws, context stays null and the next call tries again.
    css::uno::Reference<css::uno::XComponentContext> made =
        cppu::defaultBootstrap_InitialComponentContext();
    // Keeps the context alive when made goes out of scope.
    made->acquire();  // never released, see above
    context = made.get();
  }
  return context;
}

rtl::OUString FileUrl(const std::string& path) {
  std::error_code error;
  // Normalizing is purely textual: "/a/./b/../c" becomes "/a/c" without resolving symbolic links.
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  rtl::OUString url;
  osl::FileBase::getFileURLFromSystemPath(
      Utf16(error ? path : absolute.lexically_normal().string()), url);
  return url;
}

}  // namespace velmora::calc
