/*
 * Reports false before revealFile() returns, and skips an empty `done`, since calling an empty
 * std::function throws.
 */
#include "app/FileRevealer.h"

namespace portsmith {

namespace {

class NoFileRevealer final : public FileRevealer {
public:
    void revealFile(const QString&, std::function<void(bool)> done) override
    {
        if (done)
            done(false);
    }
};

} // namespace

std::shared_ptr<FileRevealer> noFileRevealer()
{
    return std::make_shared<NoFileRevealer>();
}

} // namespace portsmith
