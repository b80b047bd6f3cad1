// While it lives, the calling thread works without the rights by which root
// passes over file modes and owners (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER), as any other owner would: for cases where a folder or a file
// must stay as it is. Programs the thread starts get their rights anew.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

class WithoutOverrides
{
public:
    WithoutOverrides()
    {
        if (capabilities(false, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~OVERRIDES;
        m_lowered = capabilities(true, lowered) == 0;
    }
    ~WithoutOverrides()
    {
        if (m_lowered) {
            EXPECT_EQ(capabilities(true, m_saved), 0);
        }
    }
    WithoutOverrides(const WithoutOverrides&) = delete;
    WithoutOverrides& operator=(const WithoutOverrides&) = delete;

    bool lowered() const { return m_lowered; }

private:
    static constexpr __u32 OVERRIDES = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

    static long capabilities(bool set, __user_cap_data_struct* data)
    {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(set ? SYS_capset : SYS_capget, &header, data);
    }

    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
};
