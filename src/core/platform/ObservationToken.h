#pragma once

namespace quillory {

// Keeps an observation alive; destroying it stops the deliveries.
class ObservationToken {
public:
    virtual ~ObservationToken() = default;
};

} // namespace quillory
