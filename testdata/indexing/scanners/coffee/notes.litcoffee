Notes

    # @pelorin-prepend "chapter"
