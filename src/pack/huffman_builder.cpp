#include "pack/huffman_builder.h"

#include <algorithm>
#include <cassert>

namespace zuk {

namespace {

constexpr uint32_t kMaxSymbols = 512;

// Plain Huffman lengths by repeatedly joining the two lightest nodes; symbols sorted by
// weight make two queues enough (leaves and joined nodes), with no heap.
void huffmanLengths(const uint32_t* sortedWeights, uint32_t n, uint32_t* depth) {
  uint64_t weight[2 * kMaxSymbols];
  uint32_t parent[2 * kMaxSymbols];
  for (uint32_t i = 0; i < n; ++i) weight[i] = sortedWeights[i];
  uint32_t leaf = 0, node = n, next = n;
  auto takeLightest = [&]() {
    if (leaf < n && (node >= next || weight[leaf] <= weight[node])) return leaf++;
    return node++;
  };
  while (next < 2 * n - 1) {
    uint32_t a = takeLightest();
    uint32_t b = takeLightest();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = next;
    ++next;
  }
  uint32_t root = 2 * n - 2;
  uint32_t nodeDepth[2 * kMaxSymbols];
  nodeDepth[root] = 0;
  for (uint32_t i = root; i-- > 0;) nodeDepth[i] = nodeDepth[parent[i]] + 1;
  for (uint32_t i = 0; i < n; ++i) depth[i] = nodeDepth[i];
}

}  // namespace

void buildCodeLengths(const uint32_t* freq, uint32_t count, uint32_t maxLength, uint8_t* lengths) {
  assert(count <= kMaxSymbols);
  uint32_t order[kMaxSymbols];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    lengths[i] = 0;
    if (freq[i] != 0) order[n++] = i;
  }
  if (n == 0) return;
  if (n == 1) {
    lengths[order[0]] = 1;
    return;
  }
  // Lightest first; ties by symbol keep the result reproducible.
  std::sort(order, order + n,
            [&](uint32_t a, uint32_t b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
  uint32_t weights[kMaxSymbols];
  for (uint32_t i = 0; i < n; ++i) weights[i] = freq[order[i]];
  uint32_t depth[kMaxSymbols];
  huffmanLengths(weights, n, depth);

  // Too deep codes are cut to the limit; then the Kraft sum is brought back to at most 1
  // by lengthening the deepest codes still below the limit (the lightest such symbols),
  // and any room left over shortens the heaviest codes again.
  const uint64_t one = 1ull << maxLength;
  uint64_t kraft = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (depth[i] > maxLength) depth[i] = maxLength;
    kraft += one >> depth[i];
  }
  while (kraft > one) {
    uint32_t best = n;
    for (uint32_t i = 0; i < n; ++i)
      if (depth[i] < maxLength && (best == n || depth[i] > depth[best])) best = i;
    kraft -= (one >> depth[best]) >> 1;
    ++depth[best];
  }
  for (uint32_t i = n; i-- > 0;) {
    while (depth[i] > 1 && kraft + (one >> depth[i]) <= one) {
      kraft += one >> depth[i];
      --depth[i];
    }
  }
  for (uint32_t i = 0; i < n; ++i) lengths[order[i]] = static_cast<uint8_t>(depth[i]);
}

uint64_t codedBits(const uint32_t* freq, const uint8_t* lengths, uint32_t count) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < count; ++i) bits += static_cast<uint64_t>(freq[i]) * lengths[i];
  return bits;
}

}  // namespace zuk
