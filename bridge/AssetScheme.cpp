#include "bridge/AssetScheme.h"

#include "BuildConfig.h"
#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"
#include "toolkit/Resources.h"

#include <string_view>

extern "C" void talvoren_assets_register_resource(void);

namespace bridge {

namespace {

constexpr std::string_view kHost = TALVOREN_ASSET_HOST;
constexpr std::string_view kPathPrefix = TALVOREN_ASSET_PATH;

// Where the site build's files are among the program's resources.
const std::string& AssetsResourcePrefix()
{
    static const std::string prefix = toolkit::ResourcePath("site/assets/");
    return prefix;
}

// The names the site build gives its files (TALVOREN_ASSET_NAME_PATTERN,
// which the build checks them against too): no separators, no dot first,
// nothing escaped, so no name can reach outside the assets. Bytes, not
// UTF-8; `$` only at the very end.
bool IsAssetName(std::string_view name)
{
    static GRegex* const pattern = g_regex_new(TALVOREN_ASSET_NAME_PATTERN,
        static_cast<GRegexCompileFlags>(G_REGEX_RAW | G_REGEX_DOLLAR_ENDONLY), G_REGEX_MATCH_DEFAULT, nullptr);
    return pattern && g_regex_match_full(pattern, name.data(), static_cast<gssize>(name.size()), 0,
                                         G_REGEX_MATCH_DEFAULT, nullptr, nullptr);
}

std::string ContentTypeOf(const std::string& name)
{
    toolkit::GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
    toolkit::GCharPtr mime(g_content_type_get_mime_type(type.get()));
    return mime ? mime.get() : "application/octet-stream";
}

void FinishWithError(WebKitURISchemeRequest* request, GError* error)
{
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void Serve(WebKitURISchemeRequest* request)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto path = AssetResourcePath(uri);
    if (!path) {
        FinishWithError(request, g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "no asset address: %s", uri));
        return;
    }
    GError* error = nullptr;
    toolkit::GBytesPtr bytes = toolkit::ServedResource(*path, &error);
    if (!bytes) {
        FinishWithError(request, error);
        return;
    }
    const gint64 size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    auto stream = toolkit::GObjectPtr<GInputStream>::Adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = toolkit::GObjectPtr<WebKitURISchemeResponse>::Adopt(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    const std::string type = ContentTypeOf(path->substr(AssetsResourcePrefix().size()));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The headers replace the type set above as far as the page can see.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_set_content_type(headers, type.c_str(), nullptr);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes them
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) noexcept
{
    bool answered = false;
    toolkit::Application.Guard([&] {
        Serve(request);
        answered = true;
    });
    // A request left open would keep the page waiting for good.
    if (!answered) FinishWithError(request, g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "asset not served"));
}

}  // namespace

std::optional<std::string> AssetResourcePath(const char* uri)
{
    // Parsed as written: an escaped separator stays escaped and fails the name.
    toolkit::GUriPtr parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr);
    if (!parsed) return std::nullopt;
    GUri* at = parsed.get();
    const std::string_view where = g_uri_get_path(at);
    if (g_strcmp0(g_uri_get_scheme(at), kAssetScheme) == 0 && kHost == toolkit::ToString(g_uri_get_host(at)) &&
        g_uri_get_port(at) == -1 && !g_uri_get_userinfo(at) && !g_uri_get_query(at) && where.starts_with(kPathPrefix) &&
        IsAssetName(where.substr(kPathPrefix.size())))
        return AssetsResourcePrefix() + std::string(where.substr(kPathPrefix.size()));
    return std::nullopt;
}

void ServeAssets(WebKitWebContext* context)
{
    static const bool registered = (talvoren_assets_register_resource(), true);
    (void)registered;
    if (g_object_get_data(G_OBJECT(context), "talvoren-assets")) return;
    g_object_set_data(G_OBJECT(context), "talvoren-assets", GINT_TO_POINTER(1));
    webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace bridge
