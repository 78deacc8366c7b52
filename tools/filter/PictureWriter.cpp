/*
 * Encodes on several threads that draw job indexes from a shared counter, then writes the files
 * from the calling thread. Each index goes to one thread, which changes only that job, so the jobs
 * need no lock. Joining comes before the results are read.
 */
#include "filter/PictureWriter.h"

#include "imageio/FileBytes.h"
#include "imageio/ImageFile.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace karvex::tools {

void PictureWriter::add(const YuvFrame& frame, const std::string& path) {
    jobs.push_back({frame, path, {}, {}, false});
}

bool PictureWriter::finish(std::string& error) {
    std::vector<Job> pending;
    // Taking the jobs out first leaves the writer empty on failure too.
    pending.swap(jobs);
    std::atomic<size_t> next{0};
    const auto encode = [&pending, &next] {
        for (size_t i = next++; i < pending.size(); i = next++) {
            Job& job = pending[i];
            RgbImage image;
            job.encoded = job.frame.toRgb(image, job.error) &&
                          ImageFile::encodePng(image, job.png, job.error);
        }
    };
    // The reported thread count may be 0, hence the minimum of 1. The calling thread is one of the
    // workers, so the loop below starts at 1.
    const size_t workers =
        std::min<size_t>(pending.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(encode);
        } catch (const std::system_error&) {
            break; // fewer helpers; this thread encodes what is left
        }
    }
    encode();
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (const Job& job : pending) {
        if (!job.encoded) {
            error = job.path + ": " + job.error;
            return false;
        }
        if (!FileBytes::write(job.path, job.png, error)) {
            return false;
        }
    }
    return true;
}

} // namespace karvex::tools
