// Replays every input of a corpus folder through the fuzz target's entry point, without libFuzzer:
// an ordinary test for the sanitizer build, guarding the CSV reader and the transcoders with the
// inputs the fuzzer found. A failed property traps; a sanitizer report ends the run.
// Usage: corpus_replay CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corpus_replay CORPUS_DIR\n");
    return 2;
  }
  long inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  std::printf("corpus replay: %ld inputs\n", inputs);
  return inputs > 0 ? 0 : 1;
}
