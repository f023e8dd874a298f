#pragma once
// The print dialog's one renderer, shared by the preview and the job. A job
// stops at the end of the chosen page range, and while it runs the renderer
// belongs to the print thread: the dialog's own uses check inJob() first.
#include "render/DrawContents.h"

#include <atomic>

namespace tw {

class DialogRenderer : public DrawContents {
public:
    // The 0-based last page a job prints; -1 for none (previews).
    void setJobEndPage(int page) { m_jobEndPage = page; }
    bool isEndPage() override
    {
        return DrawContents::isEndPage() || (m_jobEndPage >= 0 && pageCounter() >= unsigned(m_jobEndPage) + 1);
    }

    bool inJob() const { return m_inJob.load(); }
    void setInJob(bool on) { m_inJob.store(on); }

private:
    int m_jobEndPage = -1;
    std::atomic<bool> m_inJob{false};
};

} // namespace tw
