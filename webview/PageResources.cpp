#include "webview/PageResources.h"

namespace plinket::webview
{
namespace
{
    /** The provider's path for a request under the root: "/" for the root
        itself, query text kept. Requests for any other address get nothing. */
    std::optional<juce::String> providerPath (const juce::String& uri)
    {
        const juce::String root (resourceRoot);

        if (! uri.startsWith (root))
            return std::nullopt;

        return "/" + uri.substring (root.length());
    }
} // namespace

std::optional<Frame> answerResourceRequest (const Frame& request, const ResourceProvider& provider)
{
    auto& f = request.fields;

    if (request.type != FrameType::resourceRequest || f.size() != 2 || ! parseNumber (f[0]))
        return std::nullopt;

    std::optional<PageResource> resource;

    if (auto path = providerPath (juce::String::fromUTF8 (f[1].data(), (int) f[1].size())); path && provider)
        resource = provider (*path);

    if (! resource)
        return Frame { FrameType::resourceResponse, { f[0], "404", "text/plain", {} } };

    std::string body (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());
    return Frame { FrameType::resourceResponse, { f[0], "200", resource->mimeType.toStdString(), std::move (body) } };
}
} // namespace plinket::webview
