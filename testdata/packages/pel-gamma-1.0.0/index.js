module.exports = 'gamma';
