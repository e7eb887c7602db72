# @pelorin-append "tail"
# @pelorin-prepend "head"
# @pelorin-prepend quiet "quietone"
# @pelorin-prepen "short"
# @pelorin-prepend ("paren")
# @pelorin-prepend (bare)
# @pelorin-prepend "missing"
# @pelorin-prepend "lib.js"
# @pelorin-prepend "fwcoffee"
square = (x) -> x * x
