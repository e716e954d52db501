// The response cache of zure::Client: a tree of URL path segments whose stored nodes hold the raw
// zure body of a small read response.

#include <vector>

#include "transport/ZureClient.h"

namespace zure {
namespace {

struct Step {
    std::string_view segment;
    std::string_view rest;
    bool last;
};

// Leading '/' are skipped, so runs of '/' count as one separator; a path that ends in '/' ends in
// an empty segment.
Step nextSegment(std::string_view path)
{
    size_t start = path.find_first_not_of('/');
    if (start == std::string_view::npos)
        return {std::string_view(), std::string_view(), true};
    path.remove_prefix(start);
    size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return {path, std::string_view(), true};
    return {path.substr(0, slash), path.substr(slash + 1), false};
}

void splitSegments(std::string_view text, std::vector<std::string_view>& segments)
{
    while (!text.empty()) {
        size_t slash = text.find('/');
        std::string_view segment = text.substr(0, slash);
        if (!segment.empty())
            segments.push_back(segment);
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
}

} // namespace

void Client::CacheNode::store(std::string_view path, std::string_view bytes)
{
    CacheNode* node = this;
    for (;;) {
        Step step = nextSegment(path);
        auto it = node->children.find(step.segment);
        if (it == node->children.end())
            it = node->children.emplace(std::string(step.segment), CacheNode()).first;
        node = &it->second;
        if (step.last)
            break;
        path = step.rest;
    }
    node->body.assign(bytes.data(), bytes.size());
    node->stored = true;
    node->children.clear();
}

bool Client::CacheNode::lookup(std::string_view path, Object& value) const
{
    const CacheNode* node = this;
    for (;;) {
        Step step = nextSegment(path);
        auto it = node->children.find(step.segment);
        if (it == node->children.end())
            return false;
        node = &it->second;
        if (step.last)
            break;
        path = step.rest;
    }
    if (!node->stored)
        return false;
    if (!node->body.empty()) {
        Decoder decoder;
        decoder.begin(value);
        decoder.decode(node->body.data(), static_cast<int32_t>(node->body.size()));
    }
    return true;
}

void Client::CacheNode::invalidate(std::string_view path)
{
    Step step = nextSegment(path);
    auto it = children.find(step.segment);
    if (!step.last) {
        if (it != children.end()) {
            it->second.invalidate(step.rest);
        } else if (step.segment == "*") {
            for (auto& child : children)
                child.second.invalidate(step.rest);
        }
        return;
    }
    if (it != children.end())
        children.erase(it);
    else if (step.segment == "*")
        children.clear();
}

void Client::CacheNode::clear()
{
    body.clear();
    stored = false;
    children.clear();
}

std::string Client::resolveInvalidation(std::string_view url, std::string_view item)
{
    std::vector<std::string_view> segments;
    // The base is the URL's non-empty pieces without the last one, so a URL ending in '/' loses
    // its last named piece too. A URL that is a host alone keeps the host: the item is resolved
    // under it, never taken as the name of another host.
    splitSegments(url, segments);
    if (segments.empty())
        return std::string();
    if (segments.size() > 1)
        segments.pop_back();
    if (!item.empty() && item.front() == '/')
        segments.resize(1);

    std::vector<std::string_view> itemSegments;
    splitSegments(item, itemSegments);
    for (std::string_view segment : itemSegments) {
        if (segment == "..") {
            if (segments.size() > 1)
                segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
    }

    std::string path;
    for (std::string_view segment : segments) {
        if (!path.empty())
            path += '/';
        path.append(segment.data(), segment.size());
    }
    return path;
}

void Client::applyCache(bool write)
{
    for (auto& [key, queue] : queues) {
        for (Request& request : queue.requests) {
            if (request.url == nullptr)
                continue;
            if (write) {
                cache.invalidate(request.url);
            } else if (cache.lookup(request.url, *request.value)) {
                request.url = nullptr;
                if (each != nullptr && request.outcome >= 0)
                    each->reads[static_cast<size_t>(request.outcome)].done = true;
            }
        }
    }
}

} // namespace zure
