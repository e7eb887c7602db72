module.exports = require('pel-alpha');
